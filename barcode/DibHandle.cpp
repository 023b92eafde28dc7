/*
 * A handle is a heap DibRecord pointer cast to an integer; deleting it frees the record.
 */
#include "barcode/DibHandle.h"

#include <utility>

DibHandle DibCreate(DibRecord record) {
    return reinterpret_cast<DibHandle>(new DibRecord(std::move(record)));
}

const DibRecord* DibGet(DibHandle handle) { return reinterpret_cast<const DibRecord*>(handle); }

void DibFree(DibHandle handle) { delete reinterpret_cast<DibRecord*>(handle); }
