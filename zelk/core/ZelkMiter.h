// Miters for fault analysis: every leaf component L is wrapped in
// L_CONTAINER holding a faulty copy (RED_module, its can_fail parameter set)
// and a fault-free reference copy (REF_module) of L; every composite gets a
// reference copy of its ports and connections (names with "_REF"); a new
// top component S_MITER compares each output of the system with its
// reference (modular abstraction: every leaf model becomes its abstraction
// over agreement predicates and every port a boolean). The leaf models are
// copied with their module name filled in
// ("__CIL__" replaced), and a fault-mode list of their history variables
// and an updated mapping file are written beside the inputs.
#pragma once

#include <cstdio>

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;

// Writes the miter of (a copy of) the specification: the transformed
// specification to `out` (when given), the fault-mode list to
// <dir>faults_def_con.xml or <dir>faults_def_abs.xml, the model copies to
// tmp_modules/ beside each model and the mapping file <map cut at its first
// ".">_con.txt or _abs.txt. With `abstraction` every leaf model is replaced
// by its abstraction over agreement predicates (cached under
// cache_modules/ beside the models) and <dir>var_list.ord lists the model
// variables. The output manager and the last argument are not consulted.
// Errors leave through the error manager; returns 0.
int ZelkMiter_generate_miter(ZelkSpec_ptr spec, const char* dir, ZelkOutputMgr_ptr manager, bool abstraction, FILE* out,
                             const char* map_file, void* unused);
