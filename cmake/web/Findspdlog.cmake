# The web build: cmake/Web.cmake defines what this package gives.
set(spdlog_FOUND TRUE)
