// Builders for small PSL trees in tests, over an environment with the node
// package (and so the PSL printer) started.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../node/pkg_test_env.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/psl/pslNode.h"

class PslTest : public ::testing::Test {
 protected:
  NodeMgr_ptr m() const { return t_.nodes(); }
  node_ptr op(int type, node_ptr l = nullptr, node_ptr r = nullptr) const { return t_.find(type, l, r); }
  node_ptr a(const char* name) const { return t_.atom(name); }
  node_ptr num(int v) const { return t_.num(v); }

  // {e}: a boolean (or braced SERE) as a SERE element.
  node_ptr br(node_ptr e) const { return psl_node_make_sere_propositional(m(), e); }
  node_ptr cat(node_ptr r, node_ptr s) const { return op(PSL_SERECONCAT, r, s); }
  node_ptr fus(node_ptr r, node_ptr s) const { return op(PSL_SEREFUSION, r, s); }
  node_ptr rep(int kind, node_ptr r, node_ptr count = nullptr) const
  {
    return op(PSL_SEREREPEATED, op(kind, r), count);
  }
  node_ptr star(node_ptr r, node_ptr count = nullptr) const { return rep(PSL_STAR, r, count); }
  node_ptr compound(node_ptr r, int inner, node_ptr s) const
  {
    return psl_node_make_sere_compound(m(), r, (PslOp)inner, s);
  }
  node_ptr suffix(int code, node_ptr premise, node_ptr consequence, bool strong) const
  {
    return op(code, op(COLON, premise, consequence), strong ? op(NOT) : nullptr);
  }
  node_ptr range(int lo, int hi) const { return op(PSL_RANGE, num(lo), num(hi)); }
  // A value set as the parser stores it: back to front.
  node_ptr set(std::vector<node_ptr> written) const
  {
    node_ptr l = nullptr;
    for (node_ptr e : written) l = op(CONS, e, l);
    return l;
  }
  node_ptr forall(node_ptr id, node_ptr rng, node_ptr values) const
  {
    return op(PSL_FORALL, id, op(SETIN, rng, values));
  }

  std::string text(node_ptr e, const char* key = ENV_WFF_PRINTER) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t_.env, key), e);
    std::string res = s != nullptr ? s : "<failed>";
    free(s);
    return res;
  }
  // The elements of a cons list, printed and joined by ", ".
  std::string elements(node_ptr list) const
  {
    std::string res;
    for (node_ptr it = list; it != nullptr; it = cdr(it)) res += (res.empty() ? "" : ", ") + text(car(it));
    return res;
  }

  mutable PkgTestEnv t_;
};
