// Clusters of a partitioned transition relation and the clustering options.
#include "tarvo/core/trans/bdd/Cluster.h"

#include <cstdlib>
#include <initializer_list>

#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/utils.h"

namespace {

// arg: the DDMgr the three BDDs are released to.
void cluster_finalize(Object_ptr object, void* arg) {
  // Also serves ClusterIwls95 objects, whose constructor replaces only the copy hook; their extra
  // score holds nothing to release.
  Cluster_ptr self = CLUSTER(object);
  cluster_deinit(self, (DDMgr_ptr)arg);
  FREE(self);
}

void cluster_copy_aux(const Cluster_ptr self, Cluster_ptr copy) {
  object_copy_aux(OBJECT(self), OBJECT(copy));
  // Each non-null BDD gets a second reference through bdd_dup, so the original and the copy can be
  // released in any order. Null fields stay null.
  copy->trans = self->trans != nullptr ? bdd_dup(self->trans) : nullptr;
  copy->quantification_state_input =
      self->quantification_state_input != nullptr ? bdd_dup(self->quantification_state_input) : nullptr;
  copy->quantification_state =
      self->quantification_state != nullptr ? bdd_dup(self->quantification_state) : nullptr;
}

Object_ptr cluster_copy(const Object_ptr object) {
  Cluster_ptr copy = ALLOC(Cluster_TAG, 1);
  cluster_copy_aux(CLUSTER(object), copy);
  return OBJECT(copy);
}

Object_ptr cluster_iwls95_copy(const Object_ptr object) {
  // The larger record is allocated here because cluster_copy would reserve only a Cluster_TAG and
  // lose the score.
  ClusterIwls95_ptr copy = ALLOC(ClusterIwls95_TAG, 1);
  cluster_copy_aux(CLUSTER(object), CLUSTER(copy));
  copy->benefit = CLUSTER_IWLS95(object)->benefit;
  return OBJECT(copy);
}

// Gives up the field's reference to the old BDD and takes a new one to v. The caller keeps its own
// reference to v and still has to free it; a null v empties the field.
void set_field(DDMgr_ptr dd, bdd_handle* field, bdd_handle v) {
  if (*field != nullptr) bdd_free(dd, *field);
  *field = v != nullptr ? bdd_dup(v) : nullptr;
}

// The result carries its own reference, which the caller must free; the field keeps the one it
// has.
bdd_handle get_field(bdd_handle f) { return f != nullptr ? bdd_dup(f) : nullptr; }

// A registered option "image_W<n>" is read as a base-10 integer.
int read_weight(OptsHandler_ptr options, const char* name, int dflt) {
  // The default applies when there is no handler, when the option is not registered or when its
  // value is null.
  if (options == nullptr || !OptsHandler_is_option_registered(options, name)) return dflt;
  const char* text = OptsHandler_get_string_option_value(options, name);
  if (text == nullptr) return dflt;
  // Parsing stops at the first character that is not part of a number: "12x" gives 12, and text
  // without leading digits gives 0, not the default.
  return (int)strtol(text, nullptr, 10);
}

}  // namespace

// Sets up a record that is already allocated, so it serves both Cluster and the larger
// ClusterIwls95.
void cluster_init(Cluster_ptr self, DDMgr_ptr dd) {
  object_init(OBJECT(self));
  // True is the neutral start: as a relation it constrains nothing, and as a cube it names no
  // variable to quantify.
  self->trans = bdd_true(dd);
  self->quantification_state_input = bdd_true(dd);
  self->quantification_state = bdd_true(dd);
  OBJECT(self)->finalize = cluster_finalize;
  OBJECT(self)->copy = cluster_copy;
}

// Releases the BDDs but not the record itself, which the finalize hook frees. The manager must be
// the one the BDDs belong to.
void cluster_deinit(Cluster_ptr self, DDMgr_ptr dd) {
  for (bdd_handle* f : {&self->trans, &self->quantification_state_input, &self->quantification_state}) {
    if (*f != nullptr) bdd_free(dd, *f);
    *f = nullptr;
  }
  object_deinit(OBJECT(self));
}

Cluster_ptr Cluster_create(DDMgr_ptr dd) {
  Cluster_ptr self = ALLOC(Cluster_TAG, 1);
  cluster_init(self, dd);
  return self;
}

// The manager travels as the finalize argument, because the cluster does not store it.
void Cluster_destroy(Cluster_ptr self, DDMgr_ptr dd) { Object_destroy(OBJECT(self), dd); }

// BDDs are canonical within one manager, so equal pointers mean equal relations. The
// quantification cubes and any score are not compared.
bool Cluster_is_equal(const Cluster_ptr self, const Cluster_ptr other) {
  return self == other || self->trans == other->trans;
}

bdd_handle Cluster_get_trans(const Cluster_ptr self) { return get_field(self->trans); }
bdd_handle Cluster_get_quantification_state_input(const Cluster_ptr self) {
  return get_field(self->quantification_state_input);
}
bdd_handle Cluster_get_quantification_state(const Cluster_ptr self) {
  return get_field(self->quantification_state);
}
void Cluster_set_trans(Cluster_ptr self, DDMgr_ptr dd, bdd_handle current) {
  set_field(dd, &self->trans, current);
}
void Cluster_set_quantification_state_input(Cluster_ptr self, DDMgr_ptr dd, bdd_handle new_val) {
  set_field(dd, &self->quantification_state_input, new_val);
}
void Cluster_set_quantification_state(Cluster_ptr self, DDMgr_ptr dd, bdd_handle new_val) {
  set_field(dd, &self->quantification_state, new_val);
}

// The IWLS95 score (Ranjan, Aziz, Brayton, Plessier, Pixley, IWLS 1995):
// favours clusters that let many variables be quantified early (v/w), that
// mention many of the quantifiable variables (w/x), that introduce few new
// variables (y/z) and whose lowest quantifiable variable is deep (m/M).
ClusterIwls95_ptr ClusterIwls95_create(DDMgr_ptr dd, const ClusterOptions_ptr o, double v, double w,
                                       double x, double y, double z, double min_c, double max_c) {
  // Example with weights 6, 1, 1 and 2: v=2, w=4, x=8, y=1, z=2, min_c=3 and max_c=6 give 3 + 0.5
  // - 0.5 + 1 = 4.
  ClusterIwls95_ptr self = ALLOC(ClusterIwls95_TAG, 1);
  cluster_init(CLUSTER(self), dd);
  // Has to come after cluster_init, which installs the plain copy hook.
  OBJECT(self)->copy = cluster_iwls95_copy;
  double b = 0.0;
  // A term whose divisor is zero is left out, so it counts as 0 instead of spoiling the sum with
  // an infinity or NaN.
  if (w != 0.0) b += o->w1 * v / w;
  if (x != 0.0) b += o->w2 * w / x;
  // The only term that is subtracted: the more new variables a cluster brings in, the lower its
  // score.
  if (z != 0.0) b -= o->w3 * y / z;
  if (max_c != 0.0) b += o->w4 * min_c / max_c;
  self->benefit = b;
  return self;
}

double ClusterIwls95_get_benefit(const ClusterIwls95_ptr self) { return self->benefit; }

// Takes a snapshot of the options, so a later change in the handler does not reach an existing
// record.
ClusterOptions_ptr ClusterOptions_create(OptsHandler_ptr options) {
  ClusterOptions_ptr self = ALLOC(ClusterOptions_TAG, 1);
  self->threshold = get_conj_part_threshold(options);
  self->affinity = opt_affinity(options);
  self->iwls95_preorder = opt_iwls95_preorder(options);
  self->append_clusters = opt_append_clusters(options);
  self->cluster_size = get_image_cluster_size(options);
  // The defaults 6, 1, 1 and 2 make early quantification weigh most in the score, followed by the
  // depth term.
  self->w1 = read_weight(options, "image_W1", 6);
  self->w2 = read_weight(options, "image_W2", 1);
  self->w3 = read_weight(options, "image_W3", 1);
  self->w4 = read_weight(options, "image_W4", 2);
  return self;
}

// Null is accepted and does nothing.
void ClusterOptions_destroy(ClusterOptions_ptr self) {
  if (self != nullptr) FREE(self);
}

int ClusterOptions_get_threshold(const ClusterOptions_ptr self) { return self->threshold; }
bool ClusterOptions_is_affinity(const ClusterOptions_ptr self) { return self->affinity; }
bool ClusterOptions_is_iwls95_preorder(const ClusterOptions_ptr self) { return self->iwls95_preorder; }
bool ClusterOptions_clusters_appended(const ClusterOptions_ptr self) { return self->append_clusters; }
int ClusterOptions_get_cluster_size(const ClusterOptions_ptr self) { return self->cluster_size; }
int ClusterOptions_get_w1(const ClusterOptions_ptr self) { return self->w1; }
int ClusterOptions_get_w2(const ClusterOptions_ptr self) { return self->w2; }
int ClusterOptions_get_w3(const ClusterOptions_ptr self) { return self->w3; }
int ClusterOptions_get_w4(const ClusterOptions_ptr self) { return self->w4; }

void ClusterOptions_print(const ClusterOptions_ptr self, FILE* file) {
  fprintf(file, "Printing cluster options:\n");
  fprintf(file, "   Threshold Value of Bdd Size For Creating Clusters = %d\n", self->cluster_size);
  fprintf(file, "   Affinity = %s\n", self->affinity ? "enabled" : "disabled");
  fprintf(file, "   Preorder = %s\n", self->iwls95_preorder ? "enabled" : "disabled");
  // The weights are integers here, though the score that uses them is computed in double.
  fprintf(file, "   W1 =%3d\n", self->w1);
  fprintf(file, "   W2 =%2d\n", self->w2);
  fprintf(file, "   W3 =%2d\n", self->w3);
  fprintf(file, "   W4 =%2d\n", self->w4);
  fprintf(file, "Use \"set image_cluster_size value\" to set this to desired value.\n");
  fprintf(file, "Use \"set image_verbosity value\" to set this to desired value.\n");
  fprintf(file, "Use \"set image_W? value\" to set these to the desired values.\n");
}
