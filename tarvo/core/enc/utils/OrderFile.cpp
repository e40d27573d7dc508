// Reading variable-order files: one name after the other, each a DOT chain
// of names with bit selections ("v.3") and array indices ("v[2]", "v[-1]");
// "--" starts a comment to the end of the line and "/-- ... --/" is a
// comment block.
#include <cctype>
#include <cstdio>
#include <string>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ustring.h"

namespace {

struct Reader {
  TarvoEnv_ptr env;
  const std::string& s;
  size_t i = 0;

  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
  node_ptr atom(const std::string& name) const {
    auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    return NodeMgr_find_node(nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings, name.c_str())), nullptr);
  }
  void skip_blanks() {
    for (;;) {
      while (i < s.size() && isspace((unsigned char)s[i])) ++i;
      if (s.compare(i, 3, "/--") == 0) {
        size_t end = s.find("--/", i + 3);
        i = end == std::string::npos ? s.size() : end + 3;
      } else if (s.compare(i, 2, "--") == 0) {
        while (i < s.size() && s[i] != '\n') ++i;
      } else {
        return;
      }
    }
  }
  static bool name_start(char c) { return isalpha((unsigned char)c) || c == '_'; }
  static bool name_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '$' || c == '#' || c == '-'; }
  [[noreturn]] void illegal() {
    printf("While parsing variable ordering: illegal character");
    ErrorMgr_rpterr(ErrorMgr_of(env), "illegal character");
  }
  std::string name() {
    if (s[i] == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string::npos) illegal();
      std::string n = s.substr(i, end + 1 - i);
      i = end + 1;
      return n;
    }
    size_t start = i;
    while (i < s.size() && name_char(s[i])) {
      if (s.compare(i, 2, "--") == 0) break;
      ++i;
    }
    return s.substr(start, i - start);
  }
  int number() {
    long v = 0;
    if (i >= s.size() || !isdigit((unsigned char)s[i])) illegal();
    while (i < s.size() && isdigit((unsigned char)s[i])) v = v * 10 + (s[i++] - '0');
    return (int)v;
  }
  // One variable, or null at the end.
  node_ptr variable() {
    skip_blanks();
    if (i >= s.size()) return nullptr;
    if (!name_start(s[i]) && s[i] != '"') illegal();
    node_ptr v = NodeMgr_find_node(nodes(), DOT, nullptr, atom(name()));
    for (;;) {
      skip_blanks();
      if (i < s.size() && s[i] == '.') {
        ++i;
        skip_blanks();
        if (i < s.size() && isdigit((unsigned char)s[i])) {
          v = NodeMgr_find_node(nodes(), BIT, v, NODE_FROM_INT(number()));
        } else if (i < s.size() && (name_start(s[i]) || s[i] == '"')) {
          v = NodeMgr_find_node(nodes(), DOT, v, atom(name()));
        } else {
          illegal();
        }
      } else if (i < s.size() && s[i] == '[') {
        ++i;
        skip_blanks();
        bool neg = false;
        if (i < s.size() && s[i] == '-') {
          neg = true;
          ++i;
          skip_blanks();
        }
        const int n = number();
        skip_blanks();
        if (i >= s.size() || s[i] != ']') illegal();
        ++i;
        v = NodeMgr_find_node(nodes(), ARRAY, v,
                              NodeMgr_find_node(nodes(), NUMBER, NODE_FROM_INT(neg ? -n : n), nullptr));
      } else {
        return v;
      }
    }
  }
};

}  // namespace

NodeList_ptr enc_utils_read_order_names(TarvoEnv_ptr env, const char* text) {
  std::string s(text);
  Reader r{env, s};
  NodeList_ptr list = NodeList_create();
  while (node_ptr v = r.variable()) NodeList_append(list, v);
  return list;
}

OrdGroups_ptr enc_utils_parse_ordering_file(TarvoEnv_ptr env, const char* file_name, BoolEnc_ptr enc) {
  if (file_name == nullptr || file_name[0] == '\0') return OrdGroups_create();
  FILE* f = fopen(file_name, "r");
  if (f == nullptr) ErrorMgr_error_file_not_found(ErrorMgr_of(env), file_name);
  std::string text;
  char buf[16384];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  NodeList_ptr names = enc_utils_read_order_names(env, text.c_str());
  OrdGroups_ptr groups = enc_utils_create_vars_ord_groups(enc, names);
  NodeList_destroy(names);
  return groups;
}
