// The parts of the framework's DSP module this program uses, compiled in place of the whole module: the filters'
// coefficients (IIR), the compressor with the envelope filter it runs on, and the FFT. The rest of the module
// (convolution, oversampling, filter design, the other processors and its self-tests) is never called, and
// compiling it cost more than all of these. A call into a part left out fails at link time, never at run time.

#include <juce_dsp/juce_dsp.h>

#include <juce_dsp/processors/juce_IIRFilter.cpp>
#include <juce_dsp/processors/juce_BallisticsFilter.cpp>
#include <juce_dsp/frequency/juce_FFT.cpp>
#include <juce_dsp/widgets/juce_Compressor.cpp>

#if JUCE_USE_SIMD
 #if JUCE_INTEL
  #ifdef __AVX2__
   #include <juce_dsp/native/juce_avx_SIMDNativeOps.cpp>
  #else
   #include <juce_dsp/native/juce_sse_SIMDNativeOps.cpp>
  #endif
 #elif JUCE_ARM
  #include <juce_dsp/native/juce_neon_SIMDNativeOps.cpp>
 #endif
#endif
