// The AVX2/FMA set of the fused passes kept beside their callers in this
// folder. This file alone is built with -mavx2 -mfma (see CMakeLists.txt);
// nothing in it runs unless the CPU has both.
#define KERNEL_NAMESPACE solavin2::avx2FmaKernels
#define KERNEL_WIDTH 8
#define KERNEL_FMA 1
#include "engine/HallKernels.inl"
#include "engine/PlateKernels.inl"
#include "engine/SourceKernels.inl"
#include "engine/SpacesKernels.inl"
#include "engine/SpineKernels.inl"
#include "engine/TapPatternKernels.inl"
