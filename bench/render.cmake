# Renderers: axis projections and compositing of a 256^3 band against a
# memcpy of the band (numpy's max along each axis as a second reference), and
# ray casting in samples per second.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp)
  add_executable(gvx_render_bench ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp)
  target_link_libraries(gvx_render_bench PRIVATE gvxvolume)
  # The ray-casting kernel is timed with a forced thread count.
  target_include_directories(gvx_render_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()
