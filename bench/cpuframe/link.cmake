# The CPU drawing path lives in the render layer (QtGui).
target_link_libraries(${exe} PRIVATE vorlith-render)
