// The baseline kernels: four lanes, no fused multiply-adds, bit-identical to
// the plain per-sample loops. Built with the library's own flags (SSE2).
#define KERNEL_NAMESPACE solavin2::baselineKernels
#define KERNEL_WIDTH 4
#define KERNEL_FMA 0
#include "engine/dsp/VectorKernels.inl"
