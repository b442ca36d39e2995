# The web build: cmake/Web.cmake defines what this package gives.
set(OpenSSL_FOUND TRUE)
