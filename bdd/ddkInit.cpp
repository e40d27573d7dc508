// Creation and destruction of a manager: tables, computed table, the stash
// set aside for memory emergencies, the four leaves and the projection
// functions of the initial variables.
#include "bdd/ddkInt.h"

namespace {

// A stop request that arrives while a manager is made (an interrupt during
// a command that starts a package) is left to the manager's first
// operation: making the leaves and variables must not fail for it, or the
// manager would not exist for the caller to unwind with.
struct InitStopDeferral {
  InitStopDeferral() { Ddk_DeferStop(); }
  ~InitStopDeferral() { Ddk_ResumeStop(); }
  InitStopDeferral(const InitStopDeferral&) = delete;
  InitStopDeferral& operator=(const InitStopDeferral&) = delete;
};

}  // namespace

DdkManager* Ddk_Init(unsigned int numVars, unsigned int numVarsZ, unsigned int numSlots, unsigned int cacheSize,
                     unsigned long long maxMemory, DdkLeaf zero, DdkLeaf one, DdkLeaf falseLeaf, DdkLeaf trueLeaf,
                     DdkPrintLeafFn printLeaf, DdkRenderLeafFn renderLeaf, DdkTypeErrorFn typeError,
                     DdkFatalErrorFn fatalError, void* userData) {
  InitStopDeferral deferral;
  if (maxMemory == 0) maxMemory = ddkSoftDataLimit();
  unsigned long long loose = maxMemory / 160;
  if (loose > 0xffffffffULL) loose = 0xffffffffULL;
  DdkManager* dd = ddkInitTable(numVars, numVarsZ, numSlots, (unsigned int)loose);
  if (dd == nullptr) return nullptr;
  dd->maxmem = (maxMemory / 10) * 9;
  unsigned long long hard = maxMemory / 96;
  if (hard > 0xffffffffULL) hard = 0xffffffffULL;
  if (!ddkInitCache(dd, cacheSize, (unsigned int)hard)) {
    ddkFreeTable(dd);
    return nullptr;
  }
  dd->stash = (char*)ddkSoftMalloc((size_t)(maxMemory / 64 + 4));
  if (dd->stash == nullptr) fprintf(dd->err, "Unable to set aside memory\n");

  dd->trueL = ddkUniqueConst(dd, trueLeaf);
  if (dd->trueL == nullptr) goto fail;
  dd->trueL->ref++;
  dd->falseL = ddkUniqueConst(dd, falseLeaf);
  if (dd->falseL == nullptr) goto fail;
  dd->falseL->ref++;
  dd->userData = userData;
  dd->printLeaf = printLeaf;
  dd->renderLeaf = renderLeaf;
  dd->typeError = typeError;
  dd->fatalError = fatalError;
  dd->one = ddkUniqueConst(dd, one);
  if (dd->one == nullptr) goto fail;
  dd->one->ref++;
  dd->zero = ddkUniqueConst(dd, zero);
  if (dd->zero == nullptr) goto fail;
  dd->zero->ref++;
  dd->plusinfinity = (DdkNode*)~(uintptr_t)0;
  dd->minusinfinity = (DdkNode*)~(uintptr_t)0;
  dd->background = dd->falseL;

  dd->vars = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)dd->maxSize);
  if (dd->vars == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    goto fail;
  }
  for (int i = 0; i < dd->maxSize; i++) dd->vars[i] = nullptr;
  for (int i = 0; i < (int)numVars; i++) {
    dd->vars[i] = ddkUniqueInter(dd, i, dd->trueL, Ddk_Not(dd->trueL));
    if (dd->vars[i] == nullptr) goto fail;
    dd->vars[i]->ref++;
  }
  if (numVarsZ != 0) (void)ddkZddInitUniv(dd);
  dd->memused += sizeof(DdkNode*) * (size_t)dd->maxSize;
  return dd;

fail:
  ddkFreeTable(dd);
  return nullptr;
}

void Ddk_Quit(DdkManager* dd) {
  if (dd == nullptr) return;
  if (dd->stash != nullptr) ddkFree(dd->stash);
  dd->stash = nullptr;
  ddkFreeTable(dd);
}
