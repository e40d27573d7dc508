// Deep copies of fault trees and the latent-fault expansion: an AND gate
// with latent events becomes an OR gate over one case per combination of its
// latent events being present or not (all present is not a case).
#include <string>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftInt.h"
#include "tarvo/core/utils/utils.h"

// Recursive deep copy. The page mark and layout points are not carried over: the copy keeps the
// page 0 and the zeroed point array that ft_init gives it. A child reached through two gates is
// copied twice, so shared nodes become separate ones.
FaultTree_ptr ft_copy(TarvoEnv_ptr env, FaultTree_ptr tree)
{
  if (tree->type < FT_TYPE_BASIC || tree->type > FT_TYPE_NULL) UTILS_UNREACHABLE();
  FaultTree_ptr c = ft_init(env);
  ft_set_name(c, tree->name);
  ft_set_desc(c, tree->desc);
  ft_set_tarvo_node(c, tree->tarvo_node);
  ft_set_tarvo_value(c, tree->tarvo_value);
  ft_set_type(c, tree->type);
  ft_set_prob(c, tree->prob);
  if (tree->latent) ft_set_latent_prob(c, tree->latent_prob);
  if (tree->type != FT_TYPE_BASIC) {
    // A gate without a child list gets an empty one, so ft_add_child can be used on the copied
    // gate.
    FaultTreeList_ptr list = ft_list_init();
    if (tree->children != nullptr) {
      const int n = ft_list_get_size(tree->children);
      for (int i = 0; i < n; ++i) ft_list_cons(ft_copy(env, ft_list_get(tree->children, i)), list);
    }
    ft_set_children(c, list);
  }
  return c;
}

// Works in place on the basic events below the node; the -1.0 passed to ft_set_latent_prob also
// drops the flag. A gate's own flag is not touched.
void make_leaves_not_latent(FaultTree_ptr* tree)
{
  FaultTree_ptr t = *tree;
  if (t->type == FT_TYPE_BASIC) {
    if (t->latent) ft_set_latent_prob(t, -1.0);
    return;
  }
  if (t->type < FT_TYPE_AND || t->type > FT_TYPE_NULL) UTILS_UNREACHABLE();
  if (t->children == nullptr) return;
  const int n = ft_list_get_size(t->children);
  for (int i = 0; i < n; ++i) {
    FaultTree_ptr child = ft_list_get(t->children, i);
    make_leaves_not_latent(&child);
  }
}

namespace {

FaultTree_ptr copy_not_latent(TarvoEnv_ptr env, FaultTree_ptr node)
{
  FaultTree_ptr c = ft_copy(env, node);
  make_leaves_not_latent(&c);
  return c;
}

// One case of the AND gate, from the children's current latent flags.
FaultTree_ptr make_case(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children)
{
  const int n = ft_list_get_size(children);
  FaultTreeList_ptr list = ft_list_init();
  std::string digits;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    FaultTree_ptr c = ft_list_get(children, i);
    // One digit per child in list order: with A latent and B not, gate G gives the name "G LATENT
    // case 10", and a basic event A enters that case as "AL".
    digits += c->latent ? '1' : '0';
    if (c->type == FT_TYPE_BASIC) {
      any = any || c->latent;
      std::string cname = c->name, cdesc = c->desc;
      if (c->latent) {
        cname += "L";
        cdesc += " LATENT";
      }
      FaultTree_ptr e = ft_make_leaf(env, cname.c_str(), cdesc.c_str(), c->tarvo_node, c->tarvo_value);
      ft_set_prob(e, c->prob);
      if (c->latent) ft_set_latent_prob(e, c->latent_prob);
      ft_list_cons(e, list);
    } else if (c->type == FT_TYPE_NULL) {
      any = any || c->latent;
      ft_list_cons(copy_not_latent(env, c), list);
    } else {
      // The cases belong to the enumeration: the stop names it.
      Utils_unreachable_code(__FILE__, __LINE__, "ft_mk_latent_aux");
    }
  }
  std::string gname = name;
  gname += any ? " LATENT case " + digits : " NON-LATENT case";
  return ft_make_and(env, gname.c_str(), desc, list);
}

}  // namespace

// Finds the first latent child from index on and recurses twice, with its flag kept and then
// cleared. For two latent children the order is 11, 10, 01, 00; 11 is dropped, which leaves three
// cases. A non-latent child makes all_latent false, so with one latent and one plain child both 10
// and 00 are kept.
void ft_mk_latent_aux(TarvoEnv_ptr env, const char* name, const char* desc, FaultTreeList_ptr children, int index,
                      int count, bool all_latent, FaultTreeList_ptr* result)
{
  for (int i = index; i < count; ++i) {
    FaultTree_ptr c = ft_list_get(children, i);
    if (!c->latent) {
      all_latent = false;
      continue;
    }
    // The flag is cleared in the caller's own tree, where make_case reads it. Flag and probability
    // must be put back before returning, or the outer levels would enumerate from a changed child.
    const double kept = c->latent_prob;
    ft_mk_latent_aux(env, name, desc, children, i + 1, count, all_latent, result);
    ft_set_latent_prob(c, -1.0);
    ft_mk_latent_aux(env, name, desc, children, i + 1, count, false, result);
    ft_set_latent_prob(c, kept);
    return;
  }
  if (all_latent) return;
  ft_list_cons(make_case(env, name, desc, children), *result);
}

// Builds a new tree and leaves the given one as it was on return. A BASIC or PAND node ends in the
// default branch, so the children of an OR gate must be OR, AND or NULL gates.
FaultTree_ptr ft_mk_latent(TarvoEnv_ptr env, FaultTree_ptr tree)
{
  switch (tree->type) {
    case FT_TYPE_OR: {
      FaultTreeList_ptr list = ft_list_init();
      const int n = tree->children != nullptr ? ft_list_get_size(tree->children) : 0;
      for (int i = 0; i < n; ++i) ft_list_cons(ft_mk_latent(env, ft_list_get(tree->children, i)), list);
      return ft_make_or(env, tree->name, tree->desc, list);
    }
    case FT_TYPE_NULL: return copy_not_latent(env, tree);
    case FT_TYPE_AND: {
      const int n = tree->children != nullptr ? ft_list_get_size(tree->children) : 0;
      bool latent = false;
      for (int i = 0; i < n && !latent; ++i) latent = ft_list_get(tree->children, i)->latent;
      if (!latent) return ft_copy(env, tree);
      FaultTreeList_ptr cases = ft_list_init();
      ft_mk_latent_aux(env, tree->name, tree->desc, tree->children, 0, n, true, &cases);
      return ft_make_or(env, tree->name, tree->desc, cases);
    }
    default: UTILS_UNREACHABLE();
  }
}
