/*
 * Names are left-leaning chains of DOT nodes: "twin_L.a.b" is DOT(DOT(DOT(nil, twin_L), a), b), so
 * the outermost node holds the last component and the tag sits deepest. The functions that build,
 * tag, search and strip names walk that chain through car. Nodes come from the node manager, which
 * returns the same node for the same type and children, so names are compared by pointer. Twin
 * equality of symbols rests on twin equality of names, which rests on finding and stripping tags.
 * The printers serve as diagnostics when a built name proves malformed.
 */
#include "rilm/core/diag/diagUtils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

const size_t kMaxNameText = 65536;

const char* atom_text(node_ptr n) { return UStringMgr_get_string_text((string_ptr)car(n)); }

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// The cast to unsigned char matters because isalnum is undefined for a negative char value.
bool is_name_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '#' || c == '$' || c == '-'; }

bool is_number_type(int t)
{
  return t == NUMBER || t == NUMBER_UNSIGNED_WORD || t == NUMBER_SIGNED_WORD || t == NUMBER_FRAC ||
         t == NUMBER_REAL || t == NUMBER_EXP;
}

// Rebuilds a name without its tag; `tag` is the tag atom found in it.
node_ptr strip_rec(NodeMgr_ptr nodes, node_ptr n, node_ptr tag)
{
  if (n == nullptr) return nullptr;
  // Cuts the chain at the tag: in twin_L.a.b the recursion reaches DOT(nil, twin_L) and returns
  // nil, and the callers rebuild DOT(nil, a) and then DOT(that, b). Right children, such as an
  // array index or bit number, are carried over untouched.
  if (node_get_type(n) == DOT && cdr(n) == tag) return nullptr;
  if (car(n) == tag) return NodeMgr_find_node(nodes, DOT, nullptr, cdr(n));
  return NodeMgr_find_node(nodes, node_get_type(n), strip_rec(nodes, car(n), tag), cdr(n));
}

}  // namespace

node_ptr diag_twin_tag(TarvoEnv_ptr env, bool left) { return sym_intern(env, left ? DIAG_TWIN_L : DIAG_TWIN_R); }

// Accepts either a fully quoted text with no quote inside, or an identifier that starts with a
// letter or underscore. "a#1" passes while "#a" and "1a" fail, since '#', '$', '-' and digits may
// only follow the first character.
bool atom_name_is_valid(node_ptr n)
{
  if (n == nullptr || node_get_type(n) != ATOM || car(n) == nullptr || cdr(n) != nullptr) return false;
  const char* s = atom_text(n);
  const size_t len = strlen(s);
  if (len == 0) return false;
  if (s[0] == '"') {
    // The length test comes first because in a text of one quote the first and last characters are
    // the same one.
    if (len < 2 || s[len - 1] != '"') return false;
    for (size_t i = 1; i + 1 < len; ++i) {
      if (s[i] == '"') return false;
    }
    return true;
  }
  if (!isalpha((unsigned char)s[0]) && s[0] != '_') return false;
  for (size_t i = 0; i < len; ++i) {
    if (!is_name_char(s[i])) return false;
  }
  return true;
}

bool is_twin_tag(node_ptr n)
{
  if (!atom_name_is_valid(n)) return false;
  const char* s = atom_text(n);
  return strcmp(s, DIAG_TWIN_L) == 0 || strcmp(s, DIAG_TWIN_R) == 0;
}

// One outer BIT and, inside it, one ARRAY are peeled off; what remains must be DOT nodes down to
// nil.
bool dot_name_is_valid(node_ptr n)
{
  if (n == nullptr) return false;
  if (node_get_type(n) == BIT) n = car(n);
  if (n != nullptr && node_get_type(n) == ARRAY) {
    n = car(n);
    if (n == nullptr) return false;
  }
  if (n == nullptr || node_get_type(n) != DOT) return false;
  while (n != nullptr) {
    if (node_get_type(n) != DOT) return false;
    if (!atom_name_is_valid(cdr(n))) return false;
    // A tag may only be the innermost component: "twin_L.a" and "twin_L" alone pass, "a.twin_L"
    // does not.
    if (car(n) != nullptr && is_twin_tag(cdr(n))) return false;
    n = car(n);
  }
  return true;
}

// Wraps each piece around the name built so far, left to right. Empty pieces are interned too and
// left for the validity check to reject, so "", "a..b" and "a." all end in the error branch. The
// split ignores quotes.
node_ptr build_dot_name_from_string(TarvoEnv_ptr env, const char* text)
{
  if (text == nullptr || strlen(text) > kMaxNameText) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  std::string copy(text);
  node_ptr name = nullptr;
  size_t start = 0;
  while (true) {
    const size_t dot = copy.find('.', start);
    const std::string piece = copy.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    name = NodeMgr_find_node(nodes, DOT, name, sym_intern(env, piece.c_str()));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (!dot_name_is_valid(name)) {
    StreamMgr_print_error(StreamMgr_of(env), "\nError: Built an invalid dot-name.\n");
    print_type_structure(env, name, 0);
    return nullptr;
  }
  return name;
}

// Descends to the innermost position and rebuilds every node above it: a bare atom x becomes
// twin_L.x, and an array or bit selection keeps its index. An existing tag is not looked for, so
// the caller must pass an untagged name.
node_ptr attach_twin_tag(NodeMgr_ptr nodes, node_ptr name, node_ptr tag)
{
  if (name == nullptr) return NodeMgr_find_node(nodes, DOT, nullptr, tag);
  if (node_get_type(name) == ATOM) {
    return NodeMgr_find_node(nodes, DOT, NodeMgr_find_node(nodes, DOT, nullptr, tag), name);
  }
  return NodeMgr_find_node(nodes, node_get_type(name), attach_twin_tag(nodes, car(name), tag), cdr(name));
}

node_ptr get_twin_tag(node_ptr name)
{
  for (node_ptr n = name; n != nullptr; n = car(n)) {
    // An atom ends the walk because its left child is a string, not a node.
    if (node_get_type(n) == ATOM) return is_twin_tag(n) ? n : nullptr;
    // The right child of a bit selection is its number, not a node.
    if (node_get_type(n) != BIT && is_twin_tag(cdr(n))) return cdr(n);
    if (is_twin_tag(car(n))) return car(n);
  }
  return nullptr;
}

node_ptr strip_twin_tag(NodeMgr_ptr nodes, node_ptr name)
{
  node_ptr tag = get_twin_tag(name);
  // An untagged name is returned as it is, so a bare atom is not turned into a dot name here.
  if (tag == nullptr) return name;
  node_ptr r = strip_rec(nodes, name, tag);
  if (r != nullptr && node_get_type(r) == ATOM) r = NodeMgr_find_node(nodes, DOT, nullptr, r);
  return r;
}

bool names_are_twins(TarvoEnv_ptr env, node_ptr a, node_ptr b, bool ignore_tags)
{
  if (a == nullptr || b == nullptr) return false;
  if (!ignore_tags) {
    node_ptr ta = get_twin_tag(a);
    node_ptr tb = get_twin_tag(b);
    if (ta == nullptr || tb == nullptr || ta == tb) return false;
  }
  NodeMgr_ptr nodes = nodes_of(env);
  return strip_twin_tag(nodes, a) == strip_twin_tag(nodes, b);
}

bool symbols_are_twins(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr a, node_ptr b)
{
  if (!names_are_twins(env, a, b, false)) return false;
  const bool da = SymbTable_is_symbol_define(st, a);
  const bool db = SymbTable_is_symbol_define(st, b);
  // A define can only be the twin of a define, and the two bodies must be the same shared node.
  if (da || db) return da && db && SymbTable_get_define_body(st, a) == SymbTable_get_define_body(st, b);
  if (!SymbTable_is_symbol_var(st, a) || !SymbTable_is_symbol_var(st, b)) return false;
  return SymbType_equals(SymbTable_get_var_type(st, a), SymbTable_get_var_type(st, b));
}

bool assign_ids_are_equal(TarvoEnv_ptr, node_ptr a, node_ptr b)
{
  if (a == nullptr && b == nullptr) return true;
  if (a == nullptr || b == nullptr || node_get_type(a) != node_get_type(b)) return false;
  switch (node_get_type(a)) {
    case ARRAY:
    case ATOM:
    case DOT:
    case BIT: return a == b;
    case NEXT:
    // The assigned name is the left child of next(x) and init(x), so only that is compared.
    case SMALLINIT: return car(a) == car(b);
    default: UTILS_UNREACHABLE();
  }
}

// The result may point into the middle of the buffer, so memory must be released through the
// original pointer. A blank text yields a pointer to its terminator.
char* trim(char* text)
{
  while (*text != '\0' && isspace((unsigned char)*text)) ++text;
  if (*text == '\0') return text;
  char* end = text + strlen(text) - 1;
  while (end > text && isspace((unsigned char)*end)) --end;
  // Writes only when there is something to cut.
  if (end[1] != '\0') end[1] = '\0';
  return text;
}

void strip_comments(char* text)
{
  char* c = strstr(text, "--");
  if (c != nullptr) *c = '\0';
}

void print_node_type(FILE* out, node_ptr n)
{
  const char* name = nullptr;
  const int t = node_get_type(n);
  switch (t) {
    case TRANS: name = "TRANS"; break;
    case INVAR: name = "INVAR"; break;
    case FAILURE: name = "FAILURE"; break;
    case CONS: name = "CONS"; break;
    case EQDEF: name = "EQDEF"; break;
    case FALSEEXP: name = "FALSE"; break;
    case TRUEEXP: name = "TRUE"; break;
    case CASE: name = "CASE"; break;
    case COLON: name = "COLON"; break;
    case ATOM: name = "ATOM"; break;
    case IMPLIES: name = "IMPLIES"; break;
    case IFF: name = "IFF"; break;
    case OR: name = "OR"; break;
    case AND: name = "AND"; break;
    case NOT: name = "NOT"; break;
    case EQUAL: name = "EQUAL"; break;
    case LT: name = "LT"; break;
    case GT: name = "GT"; break;
    case NEXT: name = "NEXT"; break;
    case SMALLINIT: name = "SMALLINIT"; break;
    case DOT: name = "DOT"; break;
    case BIT: name = "BIT"; break;
    default:
      if (is_number_type(t)) name = "NUMBER";
      break;
  }
  if (name != nullptr) {
    fputs(name, out);
  } else {
    // Types without a name here are shown by their number.
    fprintf(out, "%d", t);
  }
}

void print_type_structure(TarvoEnv_ptr env, node_ptr n, int indent)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* out = StreamMgr_get_output_stream(streams);
  // Each level adds 2, so a call starting at 0 prints 33 levels (indent 0 to 64) and replaces
  // anything deeper with this marker.
  if (indent > 64) {
    fputs("[indent > 64]\n", out);
    return;
  }
  if (indent > 1) {
    for (int i = 0; i < indent / 2; ++i) fputs(". ", out);
  }
  if (n == nullptr) {
    fputs("Nil\n", out);
    return;
  }
  const int t = node_get_type(n);
  if (t == ATOM) {
    StreamMgr_nprint_output(streams, printer_of(env), "ATOM (%N)\n", n);
    return;
  }
  if (t == BIT) {
    fprintf(out, "BIT (%d)", (int)NODE_TO_INT(cdr(n)));
  } else {
    print_node_type(out, n);
  }
  fputs("\n", out);
  // These are treated as leaves: their children are not followed as nodes.
  if (t == FAILURE || is_number_type(t)) return;
  print_type_structure(env, car(n), indent + 2);
  // The right child of a bit selection is its number, not a node.
  if (t != BIT) print_type_structure(env, cdr(n), indent + 2);
}
