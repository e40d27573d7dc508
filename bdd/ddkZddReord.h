// Internal interface of the ZDD reordering files: the exchange counter, the
// in-place exchange and transformation, and the methods dispatched by the
// ZDD tree sifting. Only files of bdd/ include it.
#pragma once

#include "bdd/ddkInt.h"

extern int zddTotalNumberSwapping;
// ZDD linear transformations made (counted by ddkZddLinearInPlace).
extern int zddTotalNumberLinearTr;
int ddkZddSwapInPlace(DdkManager* dd, int x, int y);
// The ZDD levels next to x: x + 1 below, x - 1 above.
int ddkZddNextHigh(DdkManager* dd, int x);
int ddkZddNextLow(DdkManager* dd, int x);
int ddkZddTreeSifting(DdkManager* dd, int method);
int ddkZddSifting(DdkManager* dd, int lower, int upper);
int ddkZddSwapping(DdkManager* dd, int lower, int upper, int method);
int ddkZddAlignToBdd(DdkManager* dd);
int zddGroupSifting(DdkManager* dd, int lower, int upper);
// Sifts the group holding level x within [lower, upper]; neighbours for
// which check answers 1 are joined (without a step) on the way.
int zddGroupSiftingOne(DdkManager* dd, int x, int lower, int upper, int (*check)(DdkManager*, int, int));
int ddkZddLinearSifting(DdkManager* dd, int lower, int upper);
int ddkZddLinearInPlace(DdkManager* dd, int x, int y);
int ddkZddSymmCheck(DdkManager* dd, int x, int y);
// The moves of ZDD symmetric sifting: the group whose top is y up towards
// lower, or the group whose bottom is x down towards upper, joining
// symmetric neighbours on the way without a step. 0 on failure; the steps
// made stay in *steps for the caller to give back.
int zddSymmSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps);
int zddSymmSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps);
// Undoes steps from the newest back to the newest step of the smallest size
// below `size` (the size before the first step); with none, until an undo
// gives `size` back. 0 when an undo fails.
int zddSymmSiftingBackward(DdkManager* dd, DdkMove* steps, int size);
int ddkZddSymmSifting(DdkManager* dd, int lower, int upper);
int ddkZddSymmSiftingConv(DdkManager* dd, int lower, int upper);
// The ZDD node (index, T, E) of a level's table, found or made from the
// reordering pool with reference 1; grows a ZDD level for `want` nodes.
DdkNode* ddkZddFindOrMake(DdkManager* dd, DdkSubtable* st, int index, DdkNode* T, DdkNode* E);
void ddkZddGrowLevel(DdkManager* dd, DdkSubtable* st, unsigned want);
