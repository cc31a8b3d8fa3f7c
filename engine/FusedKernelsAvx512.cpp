// The AVX-512 set of the fused passes kept beside their callers in this
// folder. This file alone is built with the AVX-512 options (see
// CMakeLists.txt); nothing in it runs unless the CPU has them.
#define KERNEL_NAMESPACE solavin2::avx512Kernels
#define KERNEL_WIDTH 16
#define KERNEL_FMA 1
#include "engine/HallKernels.inl"
#include "engine/PlateKernels.inl"
#include "engine/SpineKernels.inl"
