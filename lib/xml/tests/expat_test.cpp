// The reader against expat on the same inputs: the same elements,
// attributes and text on ordinary documents, the same rejections of
// malformed markup, and a list of the places where the reader is
// deliberately more lenient or more literal than a conforming parser.
#include <expat.h>
#include <gtest/gtest.h>

#include "sample_documents.h"
#include "xml/reader.h"

namespace {

struct Outcome {
  bool ok = false;
  std::vector<std::string> events;  // elements, text, comments, processing instructions
  XML_Error expat_error = XML_ERROR_NONE;
};

// Collects events in one form for both parsers; consecutive character data
// (text and CDATA) is one text event, as expat splits it at will.
struct Recorder {
  Outcome out;
  std::string text;

  void flush() {
    if (!text.empty()) out.events.push_back("text[" + text + "]");
    text.clear();
  }
  void push(std::string event) {
    flush();
    out.events.push_back(std::move(event));
  }
};

Outcome run_expat(std::string_view doc) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  Recorder rec;
  XML_SetUserData(parser, &rec);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attrs) {
        std::string s = "<" + std::string(name);
        for (int i = 0; attrs[i] != nullptr; i += 2) s += " " + std::string(attrs[i]) + "=[" + attrs[i + 1] + "]";
        static_cast<Recorder*>(data)->push(s);
      },
      [](void* data, const XML_Char* name) { static_cast<Recorder*>(data)->push("</" + std::string(name) + ">"); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    static_cast<Recorder*>(data)->text.append(s, static_cast<std::size_t>(len));
  });
  XML_SetCommentHandler(parser, [](void* data, const XML_Char* s) {
    static_cast<Recorder*>(data)->push("comment[" + std::string(s) + "]");
  });
  XML_SetProcessingInstructionHandler(parser, [](void* data, const XML_Char* target, const XML_Char* s) {
    static_cast<Recorder*>(data)->push("pi " + std::string(target) + "[" + s + "]");
  });
  const auto status = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1);
  rec.flush();
  rec.out.ok = status == XML_STATUS_OK;
  rec.out.expat_error = XML_GetErrorCode(parser);
  XML_ParserFree(parser);
  return rec.out;
}

Outcome run_ours(std::string_view doc) {
  xml::Options options;
  options.trim_text = false;
  xml::Reader reader(doc, options);
  Recorder rec;
  for (;;) {
    const auto e = reader.next();
    if (!e.ok()) {
      rec.flush();
      return rec.out;
    }
    switch (e->kind) {
      case xml::EventKind::start_tag:
      case xml::EventKind::empty_tag: {
        std::string s = "<" + std::string(e->name);
        for (const auto& a : e->attributes) s += " " + std::string(a.name) + "=[" + a.value() + "]";
        rec.push(s);
        if (e->kind == xml::EventKind::empty_tag) rec.push("</" + std::string(e->name) + ">");
        break;
      }
      case xml::EventKind::end_tag: rec.push("</" + std::string(e->name) + ">"); break;
      case xml::EventKind::text:  // expat reports no text outside the root
        if (reader.depth() > 0) rec.text += e->text();
        break;
      case xml::EventKind::cdata:
        if (reader.depth() > 0) rec.text += e->content;
        break;
      case xml::EventKind::comment: rec.push("comment[" + std::string(e->content) + "]"); break;
      case xml::EventKind::processing_instruction:
        rec.push("pi " + std::string(e->name) + "[" + std::string(e->content) + "]");
        break;
      case xml::EventKind::declaration:
      case xml::EventKind::doctype: break;
      case xml::EventKind::end_of_input:
        rec.flush();
        rec.out.ok = true;
        return rec.out;
    }
  }
}

std::vector<std::string> well_formed_documents() {
  std::vector<std::string> docs = {
      "<a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\"><content><![CDATA[x]]></content></template>",
      "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t xml:space=\"preserve\"> a  b </w:t></w:r></w:p></w:body></w:document>",
      "<a b='\"' c=\"'\" d=\"&#60;&#x3E;&amp;\">&lt;&#233;&#x1D518;&gt;</a>",
      "<a>x<!--c-->y<?p q?>z<![CDATA[<&>]]>w</a>",
      "<ç İ=\"ğ\"><ş.ı-1 _ö:ü=\"\"/></ç>",
      "<a>\n\n  \n</a>\n\n",
      "<!-- önce --><?p?><a></a><!-- sonra -->",
      "<a>]]</a>",
      "<a>\xEF\xBF\xBD</a>",
      xml_test::content_xml(200000),
  };
  for (std::uint64_t seed = 1; seed <= 300; ++seed) docs.push_back(xml_test::random_document(seed));
  return docs;
}

TEST(XmlAgainstExpat, OrdinaryDocumentsReadTheSame) {
  for (const auto& doc : well_formed_documents()) {
    SCOPED_TRACE(doc.substr(0, 200));
    const Outcome expat = run_expat(doc);
    ASSERT_TRUE(expat.ok) << XML_ErrorString(expat.expat_error);
    const Outcome ours = run_ours(doc);
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.events, expat.events);
  }
}

TEST(XmlAgainstExpat, MalformedMarkupIsRejectedByBoth) {
  const std::string docs[] = {
      "<a><b></a>",          "<a></b>",         "<a>",                      "<a><b>x</b>",
      "</a>",                "<a/></a>",        "<a x='1' x='2'/>",         "<a w:x='1' w:x='2'/>",
      "<a>&nbsp;</a>",       "<a>AT&T</a>",     "<a>&#0;</a>",              "<a>&#xD800;</a>",
      "<a>&#x110000;</a>",   "<a>&#xFFFE;</a>", "<a>&#;</a>",               "<a v='&x;'/>",
      "<a v='1<2'/>",        "<a v=1/>",        "<a v/>",                   "<a x='1'y='2'/>",
      "<1a/>",               "<a></>",          "<a / >",                   "<a>\xC3(</a>",
      "<a v='\xFF'/>",       "<a\xE2\x82/>",    "<a><![CDATA[x]]</a>",      "<a><!-- a -- b --></a>",
      "<a>x]]>y</a>",        "<a><!-- x -</a>", "<a><?p x?</a>",            "<a><?XML x?></a>",
      "<a><!ELEMENT a></a>", "<a><!DOCTYPE a></a>", "\n<?xml version='1.0'?><a/>", "<a b='1' ",
      "<",                   "<a><",            "<a>\xED\xA0\x80</a>",       "<a>\xF4\x90\x80\x80</a>",
  };
  for (const auto& doc : docs) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(run_expat(doc).ok);
    EXPECT_FALSE(run_ours(doc).ok);
  }
}

// A document cut anywhere is rejected by both, except that a document
// without any element is no error to this reader: its callers say what
// they missed.
TEST(XmlAgainstExpat, TruncatedDocumentsAreRejectedByBoth) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string doc = xml_test::random_document(seed);
    for (std::size_t cut = 0; cut < doc.size(); ++cut) {
      const std::string_view prefix(doc.data(), cut);
      const Outcome expat = run_expat(prefix);
      const Outcome ours = run_ours(prefix);
      if (!expat.ok && expat.expat_error == XML_ERROR_NO_ELEMENTS) continue;
      ASSERT_EQ(ours.ok, expat.ok) << "cut at " << cut << " of\n" << doc;
    }
  }
}

// Each place where the reader differs from a conforming parser, on purpose.
TEST(XmlAgainstExpat, DeliberateDifferences) {
  struct Case {
    const char* name;
    std::string doc;
    bool expat_ok;
    std::vector<std::string> ours;  // empty: we reject
  };
  const Case cases[] = {
      // CDATA and text are kept byte for byte; expat turns CR LF and CR into LF.
      {"carriage returns in CDATA", "<a><![CDATA[x\r\ny\r]]></a>", true, {"<a", "text[x\r\ny\r]", "</a>"}},
      {"carriage returns in text", "<a>x\r\ny</a>", true, {"<a", "text[x\r\ny]", "</a>"}},
      // Attribute values are not normalised; expat makes tab and line breaks spaces.
      {"white space in an attribute", "<a v=\"x\ty\nz\"/>", true, {"<a v=[x\ty\nz]", "</a>"}},
      // The bytes are UTF-8 whatever the declaration says.
      {"declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC4\x9F</a>", true,
       {"<a", "text[\xC4\x9F]", "</a>"}},
      // The DOCTYPE is skipped: its entities are not declared here.
      {"entity declared in a DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", true, {}},
      {"text before the root", "önce<a/>", false, {"<a", "</a>"}},
      {"a second root", "<a/><a/>", false, {"<a", "</a>", "<a", "</a>"}},
      {"CDATA outside the root", "<![CDATA[x]]><a/>", false, {"<a", "</a>"}},
      {"DOCTYPE after the root", "<a/><!DOCTYPE a>", false, {"<a", "</a>"}},
      {"no element at all", "<!-- yok -->", false, {"comment[ yok ]"}},
      {"raw control characters", "<a v=\"\x01\">\x02</a>", false, {"<a v=[\x01]", "text[\x02]", "</a>"}},
      {"control character by reference", "<a>&#1;</a>", false, {"<a", "text[\x01]", "</a>"}},
      {"declaration not checked", "<?xml encoding=\"UTF-8\" bogus=\"1\"?><a/>", false, {"<a", "</a>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome expat = run_expat(c.doc);
    EXPECT_EQ(expat.ok, c.expat_ok);
    const Outcome ours = run_ours(c.doc);
    EXPECT_EQ(ours.ok, !c.ours.empty());
    if (ours.ok) {
      EXPECT_EQ(ours.events, c.ours);
    }
    EXPECT_TRUE(ours.ok != expat.ok || ours.events != expat.events);
  }
}

}  // namespace
