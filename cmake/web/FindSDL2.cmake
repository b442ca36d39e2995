# The web build: cmake/Web.cmake defines what this package gives.
set(SDL2_FOUND TRUE)
