// Internal to the flow package: multivariate polynomials with exact rational
// coefficients whose unknowns are expression nodes. A monomial is the list
// of its unknowns (with repetition) sorted by their printed text, so the
// normal form, and the expression printed back from it, does not depend on
// node addresses.
#pragma once

#include <gmpxx.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

class DravinExactPoly {
 public:
  using Key = std::vector<std::string>;
  struct Term {
    mpq_class coef;
    std::vector<node_ptr> unknowns;  // same order as the key
  };

  explicit DravinExactPoly(TarvoEnv_ptr env) : env_(env) {}
  DravinExactPoly(const DravinExactPoly&) = delete;
  DravinExactPoly& operator=(const DravinExactPoly&) = delete;

  // Replaces the content by the polynomial of e; false for a null node.
  bool read(node_ptr e);
  bool is_constant(mpq_t value) const;
  bool is_zero() const { return terms_.empty(); }
  // The expression of the polynomial, terms in key order ("0" when empty).
  node_ptr to_node() const;
  const std::map<Key, Term>& terms() const { return terms_; }

  void add(const DravinExactPoly& o, const mpq_class& factor);
  void mul(const DravinExactPoly& o);
  void scale(const mpq_class& f);
  void set_constant(const mpq_class& c);
  void set_unknown(node_ptr u);

 private:
  const std::string& name(node_ptr u);

  TarvoEnv_ptr env_;
  // Printed unknowns, shared by the polynomials of one read.
  std::unordered_map<node_ptr, std::string> own_names_;
  std::unordered_map<node_ptr, std::string>* names_ = &own_names_;
  std::map<Key, Term> terms_;
};
