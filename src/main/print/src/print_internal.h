// Between the print job and its CUPS side.
#pragma once

#include <span>

#include "print/printing.h"

namespace tavrin_app::print::detail {

// Sends the job to the CUPS queue `settings.printer`.
base::Status<> print_to_cups(const PrintSettings& settings, const layout::LayoutResult& layout,
                             const snapshot::fontset::FontSet& fonts, std::span<const std::uint32_t> job,
                             const Progress& progress);

}  // namespace tavrin_app::print::detail
