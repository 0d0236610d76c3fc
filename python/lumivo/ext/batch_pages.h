// What a worker of a batch (lumivo.dask) does with page files: one page of a
// file corrected into a file of its own, the pages of a multi-page file
// joined from those files, and the names of the formats that choose the
// inputs and outputs, as the command line's batch has them.
#pragma once

#include <pybind11/pybind11.h>

// Adds the functions of batches to the extension module.
void BindBatchPages(pybind11::module_& m);
