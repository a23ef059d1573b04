// drl_xml.cpp -- Dravi_List2Xml, the XML form of one list.
//
// The XML form is three texts: a header with the first term's input text
// ("<char ...>text</char>\n<drl valid=\"n\">"), the compact DRL text of
// the list, and "</drl>\n".  Text placed into the XML has '&', '<', '>'
// and '"' escaped, so a word or value holding them still gives well-formed
// XML; other text is copied unchanged.
#include <cstdlib>
#include <new>
#include <string>

#include "drl/drl_writer.h"
#include "drl/term.h"

namespace {

std::string xmlEscaped(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string xmlHeader(const Term *first, int valid) {
  std::string word = xmlEscaped(first->string != nullptr ? first->string : "");
  std::string out;
  if (first->offset != 0) {
    out = "<char offset=\"" + std::to_string(first->offset) + "\" length=\"" +
          std::to_string(first->length) + "\">";
  } else {
    out = "<char>";
  }
  out += word;
  out += "</char>\n<drl valid=\"" + std::to_string(valid) + "\">";
  return out;
}

// The three texts of the XML form of list, each in a block of its own,
// and the null entry.
char **xmlForm(const Term *list, int valid) {
  char **result = static_cast<char **>(calloc(4, sizeof(char *)));
  if (result == nullptr) return nullptr;
  result[0] = drlNewString(xmlHeader(list, valid));
  result[1] = drlNewString(xmlEscaped(drlCompactText(list)));
  result[2] = drlNewString("</drl>\n");
  if (result[0] == nullptr || result[1] == nullptr || result[2] == nullptr) {
    for (int i = 0; i < 3; i++) free(result[i]);
    free(result);
    return nullptr;
  }
  return result;
}

}  // namespace

char **Lst_xmlLines(DraviHandle handle, Term *list, int valid) {
  if (list == nullptr) return nullptr;
  Term *source = Lst_filterList(handle, list);
  if (source == nullptr) return nullptr;
  char **result = nullptr;
  try {
    // Features and values in symbol order, so equal lists give equal text.
    Lst_sortFeatures(handle, source);
    result = xmlForm(source, valid);
  } catch (const std::bad_alloc &) {
    result = nullptr;
  }
  if (source != list) Lst_freeList(source);
  return result;
}
