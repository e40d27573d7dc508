/*
 * Puts fault literals and cut sets into a fixed order and turns a list of cut sets into a fault
 * tree. Both parts identify a fault by its printed text, which is interned in the task and looked
 * up in its history for a number. That number decides the order and also names the basic events.
 * Tree building makes a gate per cut set under one top event; the wrapper around it then orders
 * the tree on request and expands latent faults.
 */
#include "rilm/core/sa/saCutsets.h"

#include <gmp.h>

#include <algorithm>
#include <string>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The buffer starts zeroed and 1023 of its 1024 bytes are offered, which keeps the last byte as
// terminator.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char buf[1024] = "";
  my_sprint_node(env, buf, 1023, n);
  return buf;
}

// The printed text is the key of the history, so the literal must print here just as it did when
// it was recorded.
int history_number(const SaCutCmpData* user, node_ptr lit)
{
  string_ptr h = Veltrum_intern(user->task, printed(user->env, lit).c_str());
  return Veltrum_get_number_from_history(user->task, h);
}

}  // namespace

int cut_cmp(node_ptr a, node_ptr b, const SaCutCmpData* user)
{
  const bool na = node_get_type(a) == NOT, nb = node_get_type(b) == NOT;
  // Two negated literals compare by what they negate, so the order of the faults themselves
  // decides.
  if (na && nb) return cut_cmp(car(a), car(b), user);
  if (na != nb) return -1;
  return history_number(user, a) - history_number(user, b);
}

// Smaller sets come first; sets of equal size are decided by the first position where the literals
// differ. This is independent of the literals' order only if both sets are sorted already.
int cutset_cmp(const SaCutSet& a, const SaCutSet& b, const SaCutCmpData* user)
{
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const int c = cut_cmp(a[i], b[i], user);
    if (c != 0) return c;
  }
  return 0;
}

void sa_sort_cutsets(SaCutSetList& cut_sets, const SaCutCmpData* user)
{
  // Literals are sorted first because cutset_cmp goes position by position. With faults numbered 1
  // to 5, the list {5}, {3,1}, {2,1} ends as {5}, {1,2}, {1,3}.
  for (SaCutSet& c : cut_sets) {
    std::stable_sort(c.begin(), c.end(), [&](node_ptr x, node_ptr y) { return cut_cmp(x, y, user) < 0; });
  }
  std::stable_sort(cut_sets.begin(), cut_sets.end(),
                   [&](const SaCutSet& x, const SaCutSet& y) { return cutset_cmp(x, y, user) < 0; });
}

// Builds the top event over one gate per cut set that has at least one fault. Without `bounds` no
// probabilities are set apart from the latent ones. The caller owns the returned tree.
FaultTree_ptr cutsets_to_fault_tree(TarvoEnv_ptr env, VeltrumTaskInfo* task, const SaCutSetList& cut_sets,
                                    node_ptr spec, SaParamProbMgr_ptr bounds)
{
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  FaultTreeList_ptr gates = ft_list_init();
  bool without_faults = false;
  int made = 0;
  for (const SaCutSet& cs : cut_sets) {
    FaultTreeList_ptr events = ft_list_init();
    mpq_t product, p;
    mpq_inits(product, p, nullptr);
    // The product is kept as an exact rational, starting from 1, so rounding happens only when it
    // is turned back into a double: 0.5 and 0.25 give 1/8, then 0.125.
    mpq_set_ui(product, 1, 1);
    for (node_ptr lit : cs) {
      node_ptr fault = node_get_type(lit) == NOT ? car(lit) : lit;
      // A constant true literal stands for no fault; a set made only of such literals counts as
      // empty below.
      if (ExprMgr_is_true(exprs, fault)) continue;
      const std::string text = printed(env, fault);
      string_ptr h = Veltrum_intern(task, text.c_str());
      string_ptr mode = Veltrum_get_name_from_history(task, h);
      const int n = Veltrum_get_number_from_history(task, h);
      char name[FT_TEXT_SIZE];
      SA_BUFFER_PRINTF(name, sizeof name, "E%d", n);
      FaultTree_ptr event;
      FaultTree_ptr leaf;
      VeltrumCcInfo* cc = Veltrum_get_ccinfo_from_fm(task, mode);
      // A common-cause fault becomes a gate over its leaf. The counter makes the gate name new for
      // each use: fault 4 gives leaf E4 under E4_1, then under E4_2, if the counter yields 1 and
      // 2.
      if (cc != nullptr) {
        const int c = Veltrum_increment_cc_event_counter(task);
        // Each member name goes through a buffer of its own; the joined
        // description is cut to the node's text size like any other text.
        std::string members;
        for (size_t i = 0; i < cc->modes.size(); ++i) {
          char member[FT_TEXT_SIZE];
          SA_BUFFER_PRINTF(member, sizeof member, "%s", UStringMgr_get_string_text(cc->modes[i]->name));
          if (i > 0) members += ", ";
          members += member;
        }
        char gname[FT_TEXT_SIZE], gdesc[FT_TEXT_SIZE];
        SA_BUFFER_PRINTF(gname, sizeof gname, "E%d_%d", n, c);
        SA_BUFFER_PRINTF(gdesc, sizeof gdesc, "Fail due to CC: %s", UStringMgr_get_string_text(cc->name));
        leaf = ft_make_leaf(env, name, members.c_str(), text.c_str(), "TRUE");
        FaultTreeList_ptr l = ft_list_init();
        ft_list_cons(leaf, l);
        event = ft_make_ng(env, gname, gdesc, l);
      } else {
        char desc[FT_TEXT_SIZE];
        SA_BUFFER_PRINTF(desc, sizeof desc, "%s", mode != nullptr ? UStringMgr_get_string_text(mode) : "");
        leaf = event = ft_make_leaf(env, name, desc, text.c_str(), "TRUE");
        if (Veltrum_is_fault_latent(task, h)) ft_set_latent_prob(leaf, Veltrum_get_latent_probability(task, h));
      }
      // The probability goes to the leaf, which for a common cause is not the node added to the
      // cut set's gate.
      if (bounds != nullptr) {
        const double q = sa_param_prob_mgr_basic_probability(bounds, fault);
        ft_set_prob(leaf, q);
        mpq_set_d(p, q);
        mpq_mul(product, product, p);
      }
      ft_list_cons(event, events);
    }
    const int size = ft_list_get_size(events);
    // A cut set without faults means the top event needs none; it gets no gate and is remembered
    // for the choice of the top below.
    if (size == 0) {
      without_faults = true;
      ft_list_free(events);
    } else {
      char gname[FT_TEXT_SIZE];
      SA_BUFFER_PRINTF(gname, sizeof gname, "fault_cfg_%d", ++made);
      FaultTree_ptr g = size >= 2 ? ft_make_and(env, gname, "", events) : ft_make_ng(env, gname, "", events);
      if (bounds != nullptr && !without_faults) ft_set_prob(g, mpq_get_d(product));
      ft_list_cons(g, gates);
    }
    mpq_clears(product, p, nullptr);
  }
  const std::string desc = printed(env, spec);
  FaultTree_ptr top;
  // A cut set without faults puts a true leaf under the top; an empty list of cut sets puts a
  // false leaf there, as the event cannot be reached. Otherwise the top is the OR of the gates.
  if (without_faults) {
    ft_list_cons(ft_make_true_leaf(env), gates);
    top = ft_make_ng(env, "Top_Level_Event", desc.c_str(), gates);
  } else if (!ft_list_is_empty(gates)) {
    top = ft_make_or(env, "Top_Level_Event", desc.c_str(), gates);
  } else {
    ft_list_cons(ft_make_false_leaf(env), gates);
    top = ft_make_ng(env, "Top_Level_Event", desc.c_str(), gates);
  }
  // The top takes the manager's lower bound; it is not worked out from the gates' values.
  if (bounds != nullptr) ft_set_prob(top, sa_param_prob_mgr_lower_bound(bounds));
  return top;
}

void generate_fault_tree(TarvoEnv_ptr env, OptsHandler_ptr opts, VeltrumTaskInfo* task, const SaCutSetList& cut_sets,
                         node_ptr spec, bool probabilities, SaParamProbMgr_ptr bounds, bool order,
                         StreamMgr_ptr streams, FaultTree_ptr* out)
{
  FaultTree_ptr tree = cutsets_to_fault_tree(env, task, cut_sets, spec, probabilities ? bounds : nullptr);
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  const bool chatty = opt_verbose_level_gt(opts, 1);
  if (order) {
    if (chatty && logger != nullptr) {
      Logger_log(logger, "\nOrdering fault tree ...");
      // Flushed so that the message is out before the "done!" that goes through the output stream.
      OStream_flush(Logger_get_ostream(logger));
    }
    ft_order(tree);
    if (chatty) StreamMgr_print_output(streams, "done!\n");
  }
  if (chatty && logger != nullptr) {
    Logger_log(logger, "\nSplitting cases for latent failures ...");
    OStream_flush(Logger_get_ostream(logger));
  }
  // The expansion yields a separate tree, so the two-level one is released and only the new one is
  // handed out.
  if (Veltrum_some_latent_faults(task)) {
    FaultTree_ptr expanded = ft_mk_latent(env, tree);
    ft_free(&tree);
    tree = expanded;
  }
  if (chatty) StreamMgr_print_output(streams, "done!\n");
  *out = tree;
}
