#include "rilm/core/fault_ext/FeLib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "tarvo/core/utils/utils.h"

FeLibDoc_ptr FeLibDoc_create(const char* path) { return FeLibDoc_create_reporting(path, nullptr); }

FeLibDoc_ptr FeLibDoc_create_reporting(const char* path, FeLibParseError* error)
{
  if (path == nullptr) return nullptr;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    if (error != nullptr) *error = FeLibParseError{path, 0, "no parser context can be made"};
    return nullptr;
  }
  // The first error is the one to report: later ones are mostly its
  // consequences (a broken attribute leaves its element unclosed).
  struct First {
    bool seen = false;
    FeLibParseError error;
  } first;
  xmlStructuredErrorFunc saved_handler = xmlStructuredError;
  void* saved_context = xmlStructuredErrorContext;
  xmlSetStructuredErrorFunc(&first, [](void* data, xmlErrorPtr e) {
    auto f = static_cast<First*>(data);
    if (f->seen || e == nullptr || e->level < XML_ERR_ERROR) return;
    f->seen = true;
    f->error = FeLibParseError{e->file != nullptr ? e->file : "", e->line, e->message != nullptr ? e->message : ""};
  });
  // Opened here, so that a named pipe without a writer waits as other
  // inputs do, an interrupt ending the wait.
  FILE* in = Utils_fopen_read(path);
  const int open_error = in == nullptr ? errno : 0;
  FeLibDoc_ptr doc =
      in != nullptr ? xmlCtxtReadFd(ctxt, fileno(in), path, nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING) : nullptr;
  if (in != nullptr) fclose(in);
  xmlSetStructuredErrorFunc(saved_context, saved_handler);
  // A document that parses with a recovered error is not taken either: the
  // fault extension would be read from a guess of what the file meant.
  if (doc != nullptr && !ctxt->wellFormed) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  if (doc == nullptr && error != nullptr) {
    *error = first.error;
    if (!first.seen) {
      // The reader says nothing (beyond a warning) about a file it cannot open.
      error->message = in == nullptr ? std::string("cannot open the file: ") + strerror(open_error) : "the file cannot be parsed";
    }
    if (error->file.empty()) error->file = path;
    std::string& m = error->message;
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

void FeLibDoc_destroy(FeLibDoc_ptr doc)
{
  if (doc != nullptr) xmlFreeDoc(doc);
}

FeLibElemsSet_ptr FeLibDoc_query_elements(FeLibDoc_ptr doc, FeLibElem_ptr context, const char* xpath)
{
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  if (ctx == nullptr) return nullptr;
  if (context != nullptr) ctx->node = context;
  xmlXPathObjectPtr r = xmlXPathEvalExpression((const xmlChar*)xpath, ctx);
  xmlXPathFreeContext(ctx);
  if (r == nullptr) {
    // An expression that does not evaluate gives an empty result.
    r = xmlXPathNewNodeSet(nullptr);
  }
  return r;
}

FeLibElem_ptr FeLibDoc_query_element(FeLibDoc_ptr doc, FeLibElem_ptr context, const char* xpath)
{
  FeLibElemsSet_ptr set = FeLibDoc_query_elements(doc, context, xpath);
  FeLibElem_ptr e = FeLibElemsSet_is_empty(set) ? nullptr : FeLibElemsSet_get_singleton(set);
  FeLibElemsSet_destroy(set);
  return e;
}

bool FeLibElemsSet_is_empty(FeLibElemsSet_ptr set)
{
  return set == nullptr || set->nodesetval == nullptr || set->nodesetval->nodeNr == 0 ||
         set->nodesetval->nodeTab == nullptr;
}

int FeLibElemsSet_get_len(FeLibElemsSet_ptr set)
{
  if (FeLibElemsSet_is_empty(set)) return 0;
  return set->nodesetval->nodeNr;
}

FeLibElem_ptr FeLibElemsSet_get_ith_element(FeLibElemsSet_ptr set, int i) { return set->nodesetval->nodeTab[i]; }

FeLibElem_ptr FeLibElemsSet_get_singleton(FeLibElemsSet_ptr set) { return FeLibElemsSet_get_ith_element(set, 0); }

void FeLibElemsSet_destroy(FeLibElemsSet_ptr set)
{
  if (set != nullptr) xmlXPathFreeObject(set);
}

FeLibAttr_ptr FeLibElem_get_attrs(FeLibElem_ptr elem) { return elem != nullptr ? elem->properties : nullptr; }

char* FeLibDoc_get_elem_text(FeLibDoc_ptr doc, FeLibElem_ptr elem)
{
  if (elem == nullptr || elem->children == nullptr) return nullptr;
  return (char*)xmlNodeListGetString(doc, elem->children, 1);
}

char* FeLibDoc_get_attr_value(FeLibDoc_ptr, FeLibElem_ptr elem, const char* name)
{
  if (elem == nullptr) return nullptr;
  return (char*)xmlGetProp(elem, (const xmlChar*)name);
}

void FeLib_free_text(char* text)
{
  if (text != nullptr) xmlFree(text);
}
