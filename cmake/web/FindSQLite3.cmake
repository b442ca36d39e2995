# The web build: cmake/Web.cmake defines what this package gives.
set(SQLite3_FOUND TRUE)
