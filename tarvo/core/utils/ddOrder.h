// The dynamic-reordering methods by name, apart from the diagrams: the
// options spell them before any manager exists.
#pragma once

// Names of the dynamic-reordering methods and their codes: 0 "same",
// 2 "random", 3 "random_pivot", 4 "sift", 5 "sift_converge",
// 6 "symmetry_sift", 7 "symmetry_sift_converge", 8-10 "window2".."window4",
// 11-13 "window2_converge".."window4_converge", 14 "group_sift",
// 15 "group_sift_converge", 16 "annealing", 17 "genetic", 18 "linear",
// 19 "linear_converge", 21 "exact"; code 1 has the empty name.
// An unknown code is a fatal error (abort).
const char* DynOrderTypeConvertToString(int method);
// The code of a method name (exact match); 1 for any other text.
int StringConvertToDynOrderType(const char* name);
