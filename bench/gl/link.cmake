target_link_libraries(${exe} PRIVATE vorlith-render-gl)
