# The web build: cmake/Web.cmake defines what this package gives.
set(fmt_FOUND TRUE)
