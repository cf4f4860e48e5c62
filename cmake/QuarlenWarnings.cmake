# One place for the warning flags and Qt's string-safety defines; every target links it.
add_library(quarlen_warnings INTERFACE)
target_compile_options(quarlen_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUARLEN_WARNINGS_AS_ERRORS)
    target_compile_options(quarlen_warnings INTERFACE -Werror)
endif()
target_compile_definitions(quarlen_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
