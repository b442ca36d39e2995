# The web build: cmake/Web.cmake defines what this package gives.
set(glm_FOUND TRUE)
