# The web build: cmake/Web.cmake defines what this package gives.
set(nlohmann_json_FOUND TRUE)
