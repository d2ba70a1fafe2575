# Spectral transforms: the line FFT, the 3-D transform of a complex grid and
# the frequency-domain filters.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fft/fft1_test.cpp)
  gvx_add_test(fft_tests
    SOURCES fft/fft1_test.cpp fft/fft3d_test.cpp fft/filter_test.cpp
    LIBS gvxvolume)
endif()
