// The baseline set of the fused passes kept beside their callers in this
// folder: four lanes, no fused multiply-adds, bit-identical to the building
// blocks in turn. Built with the library's own flags (SSE2).
#define KERNEL_NAMESPACE solavin2::baselineKernels
#define KERNEL_WIDTH 4
#define KERNEL_FMA 0
#include "engine/HallKernels.inl"
#include "engine/PlateKernels.inl"
#include "engine/SourceKernels.inl"
#include "engine/SpacesKernels.inl"
#include "engine/SpineKernels.inl"
#include "engine/TapPatternKernels.inl"
