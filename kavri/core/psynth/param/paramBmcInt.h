// Pieces shared by the BMC searches for bad parameter valuations.
#pragma once

#include <functional>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Prop_TAG* Prop_ptr;

// The property's core formula flattened, with a context at its top (as
// other layers build them) resolved.
node_ptr param_property_formula(TarvoEnv_ptr env, Prop_ptr prop);

// The cube of a model over the parameters, by monotonicity: 0 each
// parameter's value (a boolean one as itself or its negation, another as an
// equality), 1 the boolean parameters valued true, 2 the negations of those
// valued false. `value` gives a parameter's value in the model, or null
// when the model leaves it free (it is left out of the cube).
node_ptr param_model_cube(TarvoEnv_ptr env, Olist_ptr params, int monotonicity,
                          const std::function<node_ptr(node_ptr)>& value);

// The progress marks of a search at verbose level 0: " +n" for the n
// solutions found since the last such mark, shown when more than two
// seconds have passed since it and before each "."; "." after each bound
// that found no new solution.
class ParamProgress {
 public:
  explicit ParamProgress(TarvoEnv_ptr env);
  void solution();
  void bound_done(bool found);

 private:
  void show_count();
  TarvoEnv_ptr env_;
  bool quiet_;
  int count_ = 0;
  double last_;
};
