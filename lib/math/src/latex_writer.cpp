#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/number_text.h"
#include "base/utf8.h"
#include "commands.h"
#include "math/edit/latex.h"
#include "math/parser.h"

namespace math::edit {

namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Characters written after a backslash in formulas.
bool is_escaped(char32_t c) {
  return c == U'#' || c == U'$' || c == U'%' || c == U'&' || c == U'_';
}

// Characters that would be read as syntax in formulas: written in text mode.
bool is_syntax(char32_t c) {
  return c == U'{' || c == U'}' || c == U'\\' || c == U'^' || c == U' ' || c == U'\t' ||
         c == U'\n' || c == U'\r';
}

bool writes_nothing(const List& list, std::uint32_t level);

// Whether a script of the atom (in a list at `level`) is written at all.
bool has_script(const Atom& a, std::uint32_t level) {
  return (a.sup && !writes_nothing(*a.sup, level + 1)) || (a.sub && !writes_nothing(*a.sub, level + 1));
}

// Whether "\\name " reads back as this function. Other names (a command
// word such as "right" or "text", which only an argument read without
// braces turns into a function) are written as upright text instead.
bool readable_function_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!is_ascii_letter(static_cast<unsigned char>(c))) return false;
  const auto kind = detail::find_command(name).kind;
  return (kind == detail::CommandKind::None || kind == detail::CommandKind::Func) &&
         !command_symbol(name) && detail::find_list_word(name) == detail::ListWord::None;
}

bool is_nameless_function(const Atom& a) {
  const auto* f = a.as<field::Func>();
  return f && f->name.empty();
}

// An empty atom (or a function without a name) without a written script:
// nothing is written for it, so it neither starts nor breaks a run of one
// style.
bool vanishes(const Atom& a, std::uint32_t level) {
  return (a.tag() == Tag::Empty || is_nameless_function(a)) && !has_script(a, level);
}

// Only empty atoms without written scripts, or too deep to be read. Chains
// of scripts on empty atoms are bounded by the nesting limit.
bool writes_nothing(const List& list, std::uint32_t level) {
  if (level > kMaxDepth) return true;
  for (const Atom& a : list)
    if (!vanishes(a, level)) return false;
  return true;
}

// The style an atom reads back with: bold other than 1 and italic other than
// 0 and 1 read as "inherit", and characters written in text mode read
// upright. Runs are cut by this style, so that a tree and the tree it reads
// back as are written alike.
struct Style {
  std::uint8_t bold, italic, font;
  bool operator==(const Style&) const = default;
  bool is_default() const { return bold == kInherit && italic == kInherit && font == kDefaultFont; }
};

Style style_of(const Atom& a) {
  Style s{a.bold == 1 ? std::uint8_t{1} : kInherit, a.italic <= 1 ? a.italic : kInherit, a.font};
  if (s.italic == kInherit) {
    if (const auto* ch = a.as<field::Char>(); ch && is_syntax(ch->c)) s.italic = 0;
  }
  return s;
}

// The reader's nesting counter as the writer follows it: a list written at
// level L is read at depth L; a command in it opens depth L + 1 and its
// argument lists are read at L + 2; a style command's argument at L + 1.
class Writer {
 public:
  std::string out;
  std::uint32_t deepest = 1;

  void write_list(const List& list, std::uint32_t level) {
    if (list.empty()) return;
    note(level);
    if (level > kMaxDepth) return;
    const bool outer = list_has_atom_;
    list_has_atom_ = false;
    auto next_written = [&](std::size_t i) {
      while (i < list.size() && vanishes(list[i], level)) ++i;
      return i;
    };
    for (std::size_t i = next_written(0); i < list.size();) {
      const Style style = style_of(list[i]);
      std::size_t j = next_written(i + 1);
      while (j < list.size() && style_of(list[j]) == style) j = next_written(j + 1);
      write_run(list, i, j, style, level);
      i = j;
    }
    list_has_atom_ = outer;
  }

  void write_atom(const Atom& a, std::uint32_t level) {
    std::visit([&](const auto& f) { write_field(a, f, level); }, a.field);
  }

  void write_delim(char32_t d) {
    const std::string text = delim_to_latex(d);
    put(text);
    // A delimiter name must not run into a letter that follows.
    word_pending_ = text.size() > 1 && text[0] == '\\' && is_ascii_letter(static_cast<unsigned char>(text[1]));
  }

 private:
  struct Mark {
    std::size_t size;
    bool word_pending;
  };
  Mark mark() const { return {out.size(), word_pending_}; }
  void rollback(Mark m) {
    out.resize(m.size);
    word_pending_ = m.word_pending;
  }

  void note(std::uint32_t level) { deepest = std::max(deepest, level); }

  // Every write goes through put: after a letter-named command word a
  // following ASCII letter is kept apart by a space.
  void put(std::string_view s) {
    if (s.empty()) return;
    if (word_pending_ && is_ascii_letter(static_cast<unsigned char>(s[0]))) out.push_back(' ');
    word_pending_ = false;
    out.append(s);
  }
  void put_char(char32_t c) {
    if (word_pending_ && is_ascii_letter(c)) out.push_back(' ');
    word_pending_ = false;
    base::append_utf8(out, c);
  }
  void word(std::string_view letters) {
    put("\\");
    out.append(letters);
    word_pending_ = true;
  }

  void put_text_char(char32_t c) {
    switch (c) {
      case U'\\': put("\\textbackslash{}"); return;
      case U'~': put("\\textasciitilde{}"); return;
      case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
        put("\\");
        put_char(c);
        return;
      default: put_char(c);
    }
  }

  // A character of a list at `level`.
  void write_char(char32_t c, std::uint32_t level) {
    if (is_escaped(c)) {
      note(level + 1);
      if (level + 1 > kMaxDepth) return;
      put("\\");
      put_char(c);
    } else if (is_syntax(c)) {
      put("\\text{");
      put_text_char(c);
      put("}");
    } else {
      put_char(c);
    }
  }

  void write_run(const List& list, std::size_t begin, std::size_t end, Style style, std::uint32_t level) {
    if (style.is_default()) {
      for (std::size_t k = begin; k < end; ++k) write_atom(list[k], level);
      return;
    }
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = list.begin() + static_cast<std::ptrdiff_t>(end);
    const bool plain_text = style.font == kDefaultFont && style.italic == 0 &&
                            std::all_of(first, last, [&](const Atom& a) {
                              return (a.tag() == Tag::Char && !has_script(a, level)) || vanishes(a, level);
                            });
    if (plain_text) {
      put(style.bold == 1 ? "\\textbf{" : "\\text{");
      for (auto it = first; it != last; ++it)
        if (const auto* ch = it->as<field::Char>()) put_text_char(ch->c);
      put("}");
      list_has_atom_ = true;
      return;
    }
    const Mark start = mark();
    std::uint32_t inner = level;
    if (style.bold == 1) {
      put("\\mathbf{");
      ++inner;
    }
    // Characters written in text mode read upright without \mathrm.
    const bool upright_anyway = std::all_of(first, last, [&](const Atom& a) {
      const auto* ch = a.as<field::Char>();
      return (ch && is_syntax(ch->c)) || vanishes(a, level);
    });
    if (style.italic == 1 || (style.italic == 0 && !upright_anyway)) {
      put(style.italic == 0 ? "\\mathrm{" : "\\mathit{");
      ++inner;
    }
    if (style.font != kDefaultFont) {
      put("\\tnfont{");
      base::append_decimal(out, style.font);
      put("}{");
      ++inner;
    }
    note(inner);
    if (inner > kMaxDepth) {
      rollback(start);
      return;
    }
    // The wrapped atoms start a list of their own while read, then join ours.
    const bool outer = list_has_atom_;
    list_has_atom_ = false;
    const std::size_t content = out.size();
    for (std::size_t k = begin; k < end; ++k) write_atom(list[k], inner);
    if (out.size() == content) {
      rollback(start);
      list_has_atom_ = outer;
      return;
    }
    for (std::uint32_t k = level; k < inner; ++k) put("}");
    list_has_atom_ = outer || list_has_atom_;
  }

  void write_scripts(const Atom& a, std::uint32_t level) {
    write_script("^{", a.sup, level);
    write_script("_{", a.sub, level);
  }
  void write_script(std::string_view open, const std::optional<List>& script, std::uint32_t level) {
    if (!script || script->empty()) return;
    const Mark start = mark();
    put(open);
    const std::size_t content = out.size();
    write_list(*script, level + 1);
    if (out.size() == content) rollback(start);
    else put("}");
  }

  // An empty atom with scripts: the scripts alone when nothing stands before
  // them in the list being read (the reader then supplies the empty base);
  // otherwise they would attach to the atom before, so a backslash and a tab
  // (a command without a name, which reads as an empty atom) come first.
  void write_field(const Atom& a, const field::Func& f, std::uint32_t level) {
    if (f.name.empty()) {
      write_field(a, field::Empty{}, level);
    } else if (!readable_function_name(f.name)) {
      put("\\text{");
      for (const char c : f.name) put_text_char(static_cast<unsigned char>(c));
      put("}");
      list_has_atom_ = true;
      write_scripts(a, level);
    } else {
      note(level + 1);
      if (level + 1 > kMaxDepth) return;
      put("\\");
      put(f.name);
      put(" ");
      list_has_atom_ = true;
      write_scripts(a, level);
    }
  }

  void write_field(const Atom& a, const field::Empty&, std::uint32_t level) {
    const Mark start = mark();
    write_scripts(a, level);
    if (out.size() == start.size) return;
    if (list_has_atom_) out.insert(start.size, "\\\t");
    list_has_atom_ = true;
  }

  void write_field(const Atom& a, const field::Char& f, std::uint32_t level) {
    const std::size_t before = out.size();
    write_char(f.c, level);
    if (out.size() == before) return;  // too deep to be read
    list_has_atom_ = true;
    write_scripts(a, level);
  }

  void write_field(const Atom& a, const field::Group& f, std::uint32_t level) {
    put("{");
    write_list(f.body, level + 1);
    put("}");
    list_has_atom_ = true;
    write_scripts(a, level);
  }

  template <class F>
  void write_field(const Atom& a, const F& f, std::uint32_t level) {
    note(level + 1);
    if (level + 1 > kMaxDepth) return;  // the reader would drop the command
    write_command(f, level + 2);
    list_has_atom_ = true;
    write_scripts(a, level);
  }

  // Command fields; `inner` is the level of their argument lists.
  void write_command(const field::Frac& f, std::uint32_t inner) {
    put("\\frac{");
    write_list(f.num, inner);
    put("}{");
    write_list(f.den, inner);
    put("}");
  }
  void write_command(const field::Sqrt& f, std::uint32_t inner) {
    put("\\sqrt{");
    write_list(f.radicand, inner);
    put("}");
  }
  void write_command(const field::Root& f, std::uint32_t inner) {
    put("\\sqrt[");
    write_index(f.index, inner);
    put("]{");
    write_list(f.radicand, inner);
    put("}");
  }
  void write_command(const field::Fenced& f, std::uint32_t inner) {
    word("left");
    write_delim(f.open);
    put(" ");
    write_list(f.body, inner);
    put(" ");
    word("right");
    write_delim(f.close);
  }
  void write_command(const field::BigOp& f, std::uint32_t) {
    put("\\");
    put(detail::big_operator_name(f.op));
    put(" ");
  }
  void write_command(const field::Accent& f, std::uint32_t inner) {
    put("\\");
    put(detail::accent_name(f.kind));
    put("{");
    write_list(f.body, inner);
    put("}");
  }
  void write_command(const field::Matrix& f, std::uint32_t inner) {
    const std::string_view env = detail::matrix_environment(f.kind);
    put("\\begin{");
    put(env);
    put("}");
    std::size_t row_start = out.size();
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
      if (r > 0) put(" \\\\ ");
      row_start = out.size();
      for (std::size_t c = 0; c < f.rows[r].size(); ++c) {
        if (c > 0) put(" & ");
        write_list(f.rows[r][c], inner);
      }
    }
    // The reader drops a last row of one empty cell after "\\": give it one
    // more "\\" to drop instead.
    if (f.rows.size() > 1 && out.size() == row_start) put(" \\\\ ");
    put("\\end{");
    put(env);
    put("}");
  }
  void write_command(const field::Space& f, std::uint32_t) {
    const auto near = [&](float em) { return std::fabs(f.em - em) <= 0.01f; };
    if (near(2)) word("qquad");
    else if (near(1)) word("quad");
    else if (near(1.0f / 3.0f)) put("\\ ");
    else if (near(5.0f / 18.0f)) put("\\;");
    else if (near(2.0f / 9.0f)) put("\\:");
    else if (near(-1.0f / 6.0f)) put("\\!");
    else put("\\,");
  }

  // The index of a root, read item by item: plain characters and groups are
  // written bare; anything else (scripts, styles, structures, "]" or
  // characters that need text mode) in braces, which read back as one group.
  void write_index(const List& index, std::uint32_t inner) {
    const std::uint32_t items = inner - 1;  // the level the items are read at
    const bool bare = std::all_of(index.begin(), index.end(), [&](const Atom& a) {
      if (vanishes(a, items)) return true;
      if (!style_of(a).is_default() || has_script(a, items)) return false;
      const auto* ch = a.as<field::Char>();
      return a.tag() == Tag::Group || (ch && ch->c != U']' && !is_syntax(ch->c));
    });
    const bool outer = list_has_atom_;
    list_has_atom_ = false;
    if (bare) {
      for (const Atom& a : index) write_atom(a, items);
    } else {
      put("{");
      write_list(index, inner);
      put("}");
    }
    list_has_atom_ = outer;
  }

  bool word_pending_ = false;  // a letter-named command word was written last
  bool list_has_atom_ = false;  // the list being read back holds an atom already
};

}  // namespace

std::string list_to_latex(const List& list) {
  Writer w;
  w.write_list(list, 1);
  return std::move(w.out);
}

std::string atom_to_latex(const Atom& atom) {
  Writer w;
  w.write_atom(atom, 1);
  return std::move(w.out);
}

std::string delim_to_latex(char32_t delim) {
  switch (delim) {
    case U'{': return "\\{";
    case U'}': return "\\}";
    case U'\u2016': return "\\|";
    case U'\u2308': return "\\lceil";
    case U'\u2309': return "\\rceil";
    case U'\u230A': return "\\lfloor";
    case U'\u230B': return "\\rfloor";
    case U'\u27E8': return "\\langle";
    case U'\u27E9': return "\\rangle";
    // Characters the reader skips or takes as a command after \left: a
    // backslash before them makes them the delimiter.
    case U'\\': case U' ': case U'\t': case U'\n': case U'\r': {
      std::string s = "\\";
      s.push_back(static_cast<char>(delim));
      return s;
    }
    default: {
      std::string s;
      base::append_utf8(s, delim);
      return s;
    }
  }
}

std::uint32_t latex_depth(const List& list) {
  Writer w;
  w.write_list(list, 1);
  return w.deepest;
}

}  // namespace math::edit
