// Random PSL properties and SEREs as text, over the propositions p0, p1,
// ...: for exercising the PSL translations on formulas of a chosen depth.
// The texts are in the PSL reader's syntax: ranges "lo:hi" ("lo:inf" when
// open, "0:hi" from zero) and release written through until.
#pragma once

// An integer in 0..n-1 from the C library's rand() (n itself only when
// rand() returns its largest value).
int SugarRand(int n);

// A new text (free with free()): a SERE for kind 0, a property for a
// positive kind, a Boolean literal that is never negated for a negative
// kind; `props` propositions.
char* Sugar_FormulaRandom(int depth, int props, int kind);
