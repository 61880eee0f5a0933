// The court-system verification footer. Documents made in the court system
// (UYAP) carry a web id and a verification code; every page then shows, at
// its bottom, one centred line telling where the document can be retrieved
// (the web id in a fixed-pitch face), a thin rule above it, and a QR code of
// the verification address in the bottom-right corner.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/font_resolver.h"
#include "layout/page.h"
#include "udf_model/document.h"

namespace layout {

// The two addresses the footer uses, fixed when the engine is built.
struct CourtAddresses {
  // The citizen portal, named in the footer's text.
  std::string_view citizen_portal;
  // The document-verification site, ending with "/", to which the code is
  // appended for the QR code; empty when the build was given none, and then
  // the QR code holds the code alone.
  std::string_view verification;
};
CourtAddresses build_court_addresses();

// What the QR code holds: a code that is itself an address ("http..." in
// any case) as it is, any other code after the verification address.
std::string verification_qr_text(std::string_view code, std::string_view verification_address);

// The web id with every pair of spaces taken as one, pairs read left to
// right without overlap ("a     b" has three spaces left).
std::string collapse_space_pairs(std::string_view web_id);

// Stamps the footer onto every page of `pages`, `page_width` × `page_height`
// points: nothing without a web id and a verification code; the QR code
// only with a code (and only when its text fits a QR code); the text line
// and its rule only with a web id, clipped where the QR code begins.
void verification_footer(std::span<Page> pages, const udf_model::Document& document,
                         const FontResolver& resolver, float page_width, float page_height,
                         const CourtAddresses& addresses);

}  // namespace layout
