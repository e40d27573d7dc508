#include "rilm/core/fault_ext/FeLib.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

FeLibDoc_ptr FeLibDoc_create(const char* path)
{
  if (path == nullptr) return nullptr;
  return xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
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
