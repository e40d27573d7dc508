// The fault-extension document and the thin XPath access layer through
// which the fault extension reads it. Texts returned here are new strings
// released with the XML library's free function (xmlFree); element sets
// are released with FeLibElemsSet_destroy (their nodes stay the document's).
#pragma once

#include <string>

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;
struct _xmlXPathObject;

typedef struct _xmlDoc* FeLibDoc_ptr;
typedef struct _xmlNode* FeLibElem_ptr;
typedef struct _xmlAttr* FeLibAttr_ptr;
typedef struct _xmlXPathObject* FeLibElemsSet_ptr;

// None when the file cannot be parsed.
FeLibDoc_ptr FeLibDoc_create(const char* path);

// Why a file did not parse, as the XML reader says it: the file, the line
// (0 when there is none, as for a file that cannot be opened) and the
// message.
struct FeLibParseError {
  std::string file;
  int line = 0;
  std::string message;
};
// FeLibDoc_create that also says why a file did not parse (error may be
// none).
FeLibDoc_ptr FeLibDoc_create_reporting(const char* path, FeLibParseError* error);
void FeLibDoc_destroy(FeLibDoc_ptr doc);
FeLibElemsSet_ptr FeLibDoc_query_elements(FeLibDoc_ptr doc, FeLibElem_ptr context, const char* xpath);
FeLibElem_ptr FeLibDoc_query_element(FeLibDoc_ptr doc, FeLibElem_ptr context, const char* xpath);
bool FeLibElemsSet_is_empty(FeLibElemsSet_ptr set);
int FeLibElemsSet_get_len(FeLibElemsSet_ptr set);
FeLibElem_ptr FeLibElemsSet_get_ith_element(FeLibElemsSet_ptr set, int i);
FeLibElem_ptr FeLibElemsSet_get_singleton(FeLibElemsSet_ptr set);
void FeLibElemsSet_destroy(FeLibElemsSet_ptr set);
FeLibAttr_ptr FeLibElem_get_attrs(FeLibElem_ptr elem);
char* FeLibDoc_get_elem_text(FeLibDoc_ptr doc, FeLibElem_ptr elem);
char* FeLibDoc_get_attr_value(FeLibDoc_ptr doc, FeLibElem_ptr elem, const char* name);
// Frees a text returned above (none is ignored).
void FeLib_free_text(char* text);

// Visits the elements of a query result in document order.
#define FE_LIB_ELEMS_FOREACH(set, i) for (int i = 0; i < FeLibElemsSet_get_len(set); ++i)
