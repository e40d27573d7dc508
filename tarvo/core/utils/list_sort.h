// Bottom-up merge sort of a singly linked chain of cells with `element` and
// `next` fields (S. Tatham's formulation): runs of 1, 2, 4, ... are merged
// pairwise from the front until a pass performs a single merge. Stable: the
// left element is taken unless cmp(left, right, data) > 0.
// Private to the list modules.
#pragma once

template <class Cell, class Cmp>
Cell* merge_sort_cells(Cell* list, Cmp cmp, void* data, Cell** tail_out) {
  if (list == nullptr) {
    *tail_out = nullptr;
    return nullptr;
  }
  for (int insize = 1;; insize *= 2) {
    Cell* p = list;
    Cell* tail = nullptr;
    list = nullptr;
    int nmerges = 0;
    while (p != nullptr) {
      nmerges++;
      Cell* q = p;
      int psize = 0;
      for (int i = 0; i < insize && q != nullptr; ++i) {
        psize++;
        q = q->next;
      }
      int qsize = insize;
      while (psize > 0 || (qsize > 0 && q != nullptr)) {
        Cell* e;
        if (psize == 0) {
          e = q; q = q->next; qsize--;
        } else if (qsize == 0 || q == nullptr) {
          e = p; p = p->next; psize--;
        } else if (cmp(p->element, q->element, data) > 0) {
          e = q; q = q->next; qsize--;
        } else {
          e = p; p = p->next; psize--;
        }
        if (tail != nullptr) tail->next = e;
        else list = e;
        tail = e;
      }
      p = q;
    }
    tail->next = nullptr;
    if (nmerges <= 1) {
      *tail_out = tail;
      return list;
    }
  }
}
