// The AVX-512 kernels: sixteen lanes and fused multiply-adds. This file alone
// is built with the AVX-512 options (see CMakeLists.txt); nothing in it runs
// unless the CPU has them and the system saves their registers.
#define KERNEL_NAMESPACE solavin2::avx512Kernels
#define KERNEL_WIDTH 16
#define KERNEL_FMA 1
#include "engine/dsp/VectorKernels.inl"
