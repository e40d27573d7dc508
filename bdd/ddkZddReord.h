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
// Sort keys of ZDD sifting (node count of each variable's level, by index)
// while the variables are sorted; ddkZddUniqueCompare puts larger first.
extern int* zdd_entry;
int ddkZddUniqueCompare(const void* a, const void* b);
// The ZDD variable indices by decreasing node count of their levels
// (ddkMalloc'd; NULL with the out-of-memory error code set).
int* ddkZddSiftOrder(DdkManager* dd);
// One direction of ZDD sifting for the variable at level x: the steps,
// newest first, or NULL when no step could be made or on failure.
DdkMove* ddkZddSiftingUp(DdkManager* dd, int x, int lower, int initial);
DdkMove* ddkZddSiftingDown(DdkManager* dd, int x, int upper, int initial);
int ddkZddSifting(DdkManager* dd, int lower, int upper);
int ddkZddSwapping(DdkManager* dd, int lower, int upper, int method);
int ddkZddAlignToBdd(DdkManager* dd);
int zddGroupSifting(DdkManager* dd, int lower, int upper);
// The moves of ZDD group sifting: the group whose top is y up towards lower,
// or the group whose bottom is x down towards upper; the steps go on top of
// *steps (left there for the caller to give back). 0 on failure.
int zddGroupSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps);
int zddGroupSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps);
// Exchanges the group ending at level x with the group starting at y; one
// step on *steps. The ZDD size, 0 on failure.
int zddGroupMove(DdkManager* dd, int x, int y, DdkMove** steps);
// Undoes steps from the newest back to the first of the smallest size
// (size: the size before the first step). 0 when an undo fails.
int zddGroupSiftingBackward(DdkManager* dd, DdkMove* steps, int size);
int ddkZddLinearSifting(DdkManager* dd, int lower, int upper);
int ddkZddLinearInPlace(DdkManager* dd, int x, int y);
// One direction of ZDD linear sifting from level y up to lower (x down to
// upper), continuing the list `moves`: every step is an exchange followed by
// the transformation, kept (flags 1) unless it makes the ZDDs larger. The
// list, or DDK_MOVES_FAILED after giving it back.
DdkMove* ddkZddLinearUp(DdkManager* dd, int y, int lower, DdkMove* moves);
DdkMove* ddkZddLinearDown(DdkManager* dd, int x, int upper, DdkMove* moves);
// Replays a list in reverse (the inverse steps, newest first), or
// DDK_MOVES_FAILED.
DdkMove* ddkZddUndoMoves(DdkManager* dd, DdkMove* moves);
// Undoes steps from the newest back to the first of the smallest size.
int ddkZddLinearBackward(DdkManager* dd, int size, DdkMove* moves);
int ddkZddSymmCheck(DdkManager* dd, int x, int y);
// Sifts the singleton at level x within [lower, upper], joining symmetric
// neighbours first.
int ddkZddSymmSiftingAux(DdkManager* dd, int x, int lower, int upper);
// The moves of ZDD symmetric sifting: the group whose top is x up towards
// lower, or the group whose bottom is x down towards upper, joining
// symmetric neighbours on the way without a step; limit starts at initial.
// The steps, newest first (NULL: none), or DDK_MOVES_FAILED after giving
// them back.
DdkMove* ddkZddSymmSifting_up(DdkManager* dd, int x, int lower, int initial);
DdkMove* ddkZddSymmSifting_down(DdkManager* dd, int x, int upper, int initial);
// Exchanges the group ending at x with the group starting at y (one step on
// *steps); the ZDD size, or 0 after giving the steps back.
int zdd_group_move(DdkManager* dd, int x, int y, DdkMove** steps);
// Undoes steps from the newest back to the newest step of the smallest size
// below `size` (the size before the first step); with none, until an undo
// gives `size` back. 0 when an undo fails.
int ddkZddSymmSiftingBackward(DdkManager* dd, DdkMove* steps, int size);
int ddkZddSymmSifting(DdkManager* dd, int lower, int upper);
int ddkZddSymmSiftingConv(DdkManager* dd, int lower, int upper);
// The ZDD node (index, T, E) of a level's table, found or made from the
// reordering pool with reference 1. The tables are not resized here: a
// level filled past its capacity is rehashed by its next insertion.
DdkNode* ddkZddFindOrMake(DdkManager* dd, DdkSubtable* st, int index, DdkNode* T, DdkNode* E);
