# The web build: cmake/Web.cmake defines what this package gives.
set(CURL_FOUND TRUE)
