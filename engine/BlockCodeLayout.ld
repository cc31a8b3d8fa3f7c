/* The code one host block runs, laid out together, so that after a host's
   period (other plug-ins' work, a system call that empties the TLB) it
   comes back in few cache-line fetches and few pages. Read by the linker
   (GNU ld here) beside its default script (INSERT): sections named here
   leave .text for one output section just before it; anything not named stays where it was,
   so a name that no longer matches costs speed only, never correctness.

   The engine's libraries are compiled with one section per function. The
   names and groups come from a profile of every algorithm's block: the
   engine's block path and what all algorithms run first, then each
   algorithm's own functions and fused kernels (the plate's and the hall's
   first), each kernel named by its function name, whatever its arguments;
   then the baseline kernels in the same order, since a CPU runs one set. */
SECTIONS
{
    .text.solavin2.block : ALIGN (64)
    {
        /* common */
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_110spineInputE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_110spineInputI*)
        *(.text._ZN12ReverbEngine11meterOutputEPKff .text._ZN12ReverbEngine11meterOutputEPKff.*)
        *(.text._ZN12ReverbEngine9takeInputEPKPKfS1_fPf .text._ZN12ReverbEngine9takeInputEPKPKfS1_fPf.*)
        *(.text._ZN12ReverbEngine16processAlgorithmER15ReverbAlgorithmP10AudioBlockPKS2_ .text._ZN12ReverbEngine16processAlgorithmER15ReverbAlgorithmP10AudioBlockPKS2_.*)
        *(.text._ZN12ReverbEngine9runReverbEP15ReverbAlgorithmRKN11RebuildFade4RampE .text._ZN12ReverbEngine9runReverbEP15ReverbAlgorithmRKN11RebuildFade4RampE.*)
        *(.text._ZN12ReverbEngine16processCoreBlockEP10AudioBlockPKPKfS3_ .text._ZN12ReverbEngine16processCoreBlockEP10AudioBlockPKPKfS3_.*)
        *(.text._ZN12ReverbEngine7processEPKPfPKPKfi .text._ZN12ReverbEngine7processEPKPfPKPKfi.*)
        *(.text._ZN11RebuildFade14reachesSilenceEv .text._ZN11RebuildFade14reachesSilenceEv.*)
        *(.text._Z15noiseFloorBlockv .text._Z15noiseFloorBlockv.*)
        *(.text._ZNK9DelayLine8prefetchEi .text._ZNK9DelayLine8prefetchEi.*)
        *(.text._ZN3Lfo4nextEv .text._ZN3Lfo4nextEv.*)
        *(.text._ZN9NoiseGate7processEPKfPf .text._ZN9NoiseGate7processEPKfPf.*)
        *(.text._ZNK15ReverbAlgorithm8prefetchEi .text._ZNK15ReverbAlgorithm8prefetchEi.*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_17allpassE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_17allpassI*)
        *(.text._ZNK12ReverbEngine13mailboxesIdleEv .text._ZNK12ReverbEngine13mailboxesIdleEv.*)
        *(.text._ZN12ReverbEngine18processSteadyBlockEP10AudioBlockPKPKfS3_ .text._ZN12ReverbEngine18processSteadyBlockEP10AudioBlockPKPKfS3_.*)
        /* plate */
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_119modulatedAllpassMixE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_119modulatedAllpassMixI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_110tapsWetDryE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_110tapsWetDryI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_112tapsWetDryOfE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_112tapsWetDryOfI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_114shelvesAndTapsE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_114shelvesAndTapsI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_116spineLanesAndMixE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_116spineLanesAndMixI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_130monoCombFirstOrderAllpassChainE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_130monoCombFirstOrderAllpassChainI*)
        *(.text._ZN11PlateReverb18PlateModulatedLine17processAllpassMixEPfPKfS3_f .text._ZN11PlateReverb18PlateModulatedLine17processAllpassMixEPfPKfS3_f.*)
        *(.text._ZN11PlateReverb7runTankEv .text._ZN11PlateReverb7runTankEv.*)
        *(.text._ZN11PlateReverb16shelveAndMixTapsEP10AudioBlockPKS0_f .text._ZN11PlateReverb16shelveAndMixTapsEP10AudioBlockPKS0_f.*)
        *(.text._ZN11PlateReverb12diffuseInputEPK10AudioBlockf .text._ZN11PlateReverb12diffuseInputEPK10AudioBlockf.*)
        *(.text._ZN11PlateReverb7processEP10AudioBlockPKS0_i .text._ZN11PlateReverb7processEP10AudioBlockPKS0_i.*)
        *(.text._ZN12BiquadFilter11passThroughEPKf .text._ZN12BiquadFilter11passThroughEPKf.*)
        *(.text._ZN9DelayLine6copyInEPKfi .text._ZN9DelayLine6copyInEPKfi.*)
        *(.text._ZN11FilterLanes9setDesignEiiRK16FirstOrderFilter .text._ZN11FilterLanes9setDesignEiiRK16FirstOrderFilter.*)
        *(.text._ZN11FilterLanes7processEPKPf .text._ZN11FilterLanes7processEPKPf.*)
        *(.text._ZN18ModulatedDelayLine14stepModulationEv .text._ZN18ModulatedDelayLine14stepModulationEv.*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_115runStepsOnLanesE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_115runStepsOnLanesI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_111filterLanesE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_111filterLanesI*)
        /* hall */
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_18lineTapsE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_18lineTapsI*)
        *(.text._ZNK10HallReverb8prefetchEi .text._ZNK10HallReverb8prefetchEi.*)
        *(.text._ZN10HallReverb14readOutputTapsEP10AudioBlock .text._ZN10HallReverb14readOutputTapsEP10AudioBlock.*)
        *(.text._ZN10HallReverb12diffuseInputEiRK10AudioBlockffR9DelayLineS4_S4_ .text._ZN10HallReverb12diffuseInputEiRK10AudioBlockffR9DelayLineS4_S4_.*)
        *(.text._ZN10HallReverb8feedIntoEiffPKffPf .text._ZN10HallReverb8feedIntoEiffPKffPf.*)
        *(.text._ZN10HallReverb12runOpenStageEiR9DelayLineS1_ .text._ZN10HallReverb12runOpenStageEiR9DelayLineS1_.*)
        *(.text._ZN10HallReverb12runLoopStageEiR18ModulatedDelayLineR9DelayLineS3_S3_ .text._ZN10HallReverb12runLoopStageEiR18ModulatedDelayLineR9DelayLineS3_S3_.*)
        *(.text._ZN10HallReverb9mixOutputEP10AudioBlockPKPKS0_f .text._ZN10HallReverb9mixOutputEP10AudioBlockPKPKS0_f.*)
        *(.text._ZN10HallReverb7processEP10AudioBlockPKS0_i .text._ZN10HallReverb7processEP10AudioBlockPKS0_i.*)
        *(.text._Z15designBandDecayPKdS0_dRK16FirstOrderFilterR12BiquadFilterRS1_ .text._Z15designBandDecayPKdS0_dRK16FirstOrderFilterR12BiquadFilterRS1_.*)
        *(.text._ZNK9DelayLine7copyOutEPfi .text._ZNK9DelayLine7copyOutEPfi.*)
        *(.text._ZN9DelayLine5writeEPKf .text._ZN9DelayLine5writeEPKf.*)
        *(.text._Z11prefetchTapRK7TapReadi .text._Z11prefetchTapRK7TapReadi.*)
        *(.text._ZN18ModulatedDelayLine14processAllpassEPfPKf .text._ZN18ModulatedDelayLine14processAllpassEPfPKf.*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_14combE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_14combI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_116modulatedAllpassE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_116modulatedAllpassI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_14tapsE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_14tapsI*)
        /* engine, when a value moves or the mix is not plain stereo */
        *(.text._ZNK12ReverbEngine17getLatencySamplesEi .text._ZNK12ReverbEngine17getLatencySamplesEi.*)
        *(.text._ZN12ReverbEngine9mixPannedEP10AudioBlockPf .text._ZN12ReverbEngine9mixPannedEP10AudioBlockPf.*)
        *(.text._ZN12ReverbEngine12applyMailboxER16ParameterMailboxb .text._ZN12ReverbEngine12applyMailboxER16ParameterMailboxb.*)
        *(.text._ZN12ReverbEngine18applyPendingValuesEv .text._ZN12ReverbEngine18applyPendingValuesEv.*)
        *(.text._ZN12ReverbEngine12applyWetGainEffPKf .text._ZN12ReverbEngine12applyWetGainEffPKf.*)
        *(.text._ZNK12ReverbEngine11staysSteadyEPKf .text._ZNK12ReverbEngine11staysSteadyEPKf.*)
        *(.text._ZN12ReverbEngine14updateDryGainsEPKf .text._ZN12ReverbEngine14updateDryGainsEPKf.*)
        *(.text._ZN12ReverbEngine16mixWithDryMatrixEP10AudioBlock .text._ZN12ReverbEngine16mixWithDryMatrixEP10AudioBlock.*)
        *(.text._ZN12ReverbEngine3mixEP10AudioBlockPKfPf .text._ZN12ReverbEngine3mixEP10AudioBlockPKfPf.*)
        *(.text._ZN16ParameterMailbox13takeSelectionERi .text._ZN16ParameterMailbox13takeSelectionERi.*)
        /* room */
        *(.text._ZNK10RoomReverb8prefetchEi .text._ZNK10RoomReverb8prefetchEi.*)
        *(.text._ZN10RoomReverb7processEP10AudioBlockPKS0_i .text._ZN10RoomReverb7processEP10AudioBlockPKS0_i.*)
        *(.text._Z16prefetchPatternsRK9DelayLineRK10TapPatternS4_iii .text._Z16prefetchPatternsRK9DelayLineRK10TapPatternS4_iii.*)
        *(.text._ZNK10TapPattern4readERK9DelayLinePfiifb .text._ZNK10TapPattern4readERK9DelayLinePfiifb.*)
        *(.text._ZNK15EarlyTapPattern8prefetchERK9DelayLineS2_ii .text._ZNK15EarlyTapPattern8prefetchERK9DelayLineS2_ii.*)
        *(.text._ZN15EarlyTapPattern13readFirstLineERK9DelayLinePfS3_ffi .text._ZN15EarlyTapPattern13readFirstLineERK9DelayLinePfS3_ffi.*)
        *(.text._ZN15EarlyTapPattern13addSecondLineERK9DelayLinePfS3_ffi .text._ZN15EarlyTapPattern13addSecondLineERK9DelayLinePfS3_ffi.*)
        *(.text._ZN20DiffusedEarlyPattern9inputPathEiPKf .text._ZN20DiffusedEarlyPattern9inputPathEiPKf.*)
        *(.text._ZN20DiffusedEarlyPattern7processEPKfS1_PfS2_ .text._ZN20DiffusedEarlyPattern7processEPKfS1_PfS2_.*)
        *(.text._Z14stereoChannelsP10AudioBlockPKS_i .text._Z14stereoChannelsP10AudioBlockPKS_i.*)
        *(.text._Z12mixWetAndDryPfPKfff .text._Z12mixWetAndDryPfPKfff.*)
        *(.text._Z20blockMultiplyAddRampPfPKfS1_ff .text._Z20blockMultiplyAddRampPfPKfS1_ff.*)
        *(.text._ZN12BiquadFilter14processInPlaceEPf .text._ZN12BiquadFilter14processInPlaceEPf.*)
        *(.text._ZSt16__introsort_loopIP7TapReadlN9__gnu_cxx5__ops15_Iter_comp_iterIZ12prefetchTapsS1_iiEUlRKS0_S6_E_EEEvT_S9_T0_T1_ .text._ZSt16__introsort_loopIP7TapReadlN9__gnu_cxx5__ops15_Iter_comp_iterIZ12prefetchTapsS1_iiEUlRKS0_S6_E_EEEvT_S9_T0_T1_.*)
        *(.text._ZSt16__insertion_sortIP7TapReadN9__gnu_cxx5__ops15_Iter_comp_iterIZ12prefetchTapsS1_iiEUlRKS0_S6_E_EEEvT_S9_T0_ .text._ZSt16__insertion_sortIP7TapReadN9__gnu_cxx5__ops15_Iter_comp_iterIZ12prefetchTapsS1_iiEUlRKS0_S6_E_EEEvT_S9_T0_.*)
        *(.text._ZN9DelayLine7processEPfPKf .text._ZN9DelayLine7processEPfPKf.*)
        *(.text._ZNK9DelayLine13readTapScaledEPfif .text._ZNK9DelayLine13readTapScaledEPfif.*)
        *(.text._ZNK9DelayLine15addModulatedTapEPfiff .text._ZNK9DelayLine15addModulatedTapEPfiff.*)
        *(.text._Z12prefetchTapsP7TapReadii .text._Z12prefetchTapsP7TapReadii.*)
        *(.text._ZN16FirstOrderFilter14processInPlaceEPf .text._ZN16FirstOrderFilter14processInPlaceEPf.*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_112modulatedTapE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_112modulatedTapI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_16biquadE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_16biquadI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_110firstOrderE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_110firstOrderI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_13tapE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_13tapI*)
        /* inverse */
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_18spineMixE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_18spineMixI*)
        *(.text._ZNK13InverseReverb8prefetchEi .text._ZNK13InverseReverb8prefetchEi.*)
        *(.text._ZN13InverseReverb7processEP10AudioBlockPKS0_i .text._ZN13InverseReverb7processEP10AudioBlockPKS0_i.*)
        *(.text._ZN12BiquadFilter7processEPfPKf .text._ZN12BiquadFilter7processEPfPKf.*)
        *(.text._ZNK15HostBlockDriver17getLatencySamplesEi .text._ZNK15HostBlockDriver17getLatencySamplesEi.*)
        /* spaces */
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_114spacesLineTapsE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_114spacesLineTapsI*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_114spacesChannelsE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_114spacesChannelsI*)
        *(.text._ZN12SpacesReverb11renderEarlyERNS_4SideER10AudioBlock .text._ZN12SpacesReverb11renderEarlyERNS_4SideER10AudioBlock.*)
        *(.text._ZN12SpacesReverb14runDiffuseSideERNS_4SideERK10AudioBlockRS2_ .text._ZN12SpacesReverb14runDiffuseSideERNS_4SideERK10AudioBlockRS2_.*)
        *(.text._ZN12SpacesReverb7processEP10AudioBlockPKS0_i .text._ZN12SpacesReverb7processEP10AudioBlockPKS0_i.*)
        *(.text._Z7monoSumPfPK10AudioBlockif .text._Z7monoSumPfPK10AudioBlockif.*)
        *(.text._ZN10AudioBlock4fillEi .text._ZN10AudioBlock4fillEi.*)
        *(.text._ZNK9DelayLine7readTapEPfi .text._ZNK9DelayLine7readTapEPfi.*)
        *(.text._ZN11FilterLanes11updateUnityEi .text._ZN11FilterLanes11updateUnityEi.*)
        *(.text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_111stepsAtHandE* .text._ZN8solavin214avx2FmaKernels12_GLOBAL__N_111stepsAtHandI*)
        /* source */
        *(.text._ZN12SourceReverb11processSideEiRK10AudioBlockPff .text._ZN12SourceReverb11processSideEiRK10AudioBlockPff.*)
        *(.text._ZN12SourceReverb7processEP10AudioBlockPKS0_i .text._ZN12SourceReverb7processEP10AudioBlockPKS0_i.*)
        *(.text._ZN10SourceUnit10renderListEiPfR10AudioBlockS2_ .text._ZN10SourceUnit10renderListEiPfR10AudioBlockS2_.*)
        *(.text._ZN10SourceUnit7processEP10AudioBlockRS0_S2_ .text._ZN10SourceUnit7processEP10AudioBlockRS0_S2_.*)
        *(.text._ZN12_GLOBAL__N_19blendPeakEPKdS1_d .text._ZN12_GLOBAL__N_19blendPeakEPKdS1_d.*)
        *(.text._Z14blockScaleRampPfPKfff .text._Z14blockScaleRampPfPKfff.*)
        /* common: the baseline kernels */
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_110spineInputE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_110spineInputI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_17allpassE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_17allpassI*)
        /* plate: the baseline kernels */
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_119modulatedAllpassMixE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_119modulatedAllpassMixI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_110tapsWetDryE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_110tapsWetDryI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_112tapsWetDryOfE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_112tapsWetDryOfI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_114shelvesAndTapsE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_114shelvesAndTapsI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_116spineLanesAndMixE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_116spineLanesAndMixI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_130monoCombFirstOrderAllpassChainE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_130monoCombFirstOrderAllpassChainI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_115runStepsOnLanesE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_115runStepsOnLanesI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_111filterLanesE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_111filterLanesI*)
        /* hall: the baseline kernels */
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_18lineTapsE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_18lineTapsI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_14combE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_14combI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_116modulatedAllpassE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_116modulatedAllpassI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_14tapsE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_14tapsI*)
        /* room: the baseline kernels */
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_112modulatedTapE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_112modulatedTapI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_16biquadE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_16biquadI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_110firstOrderE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_110firstOrderI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_13tapE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_13tapI*)
        /* inverse: the baseline kernels */
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_18spineMixE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_18spineMixI*)
        /* spaces: the baseline kernels */
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_114spacesLineTapsE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_114spacesLineTapsI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_114spacesChannelsE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_114spacesChannelsI*)
        *(.text._ZN8solavin215baselineKernels12_GLOBAL__N_111stepsAtHandE* .text._ZN8solavin215baselineKernels12_GLOBAL__N_111stepsAtHandI*)
    }
}
INSERT BEFORE .text;
