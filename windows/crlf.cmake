# cmake -DIN=FILE -DOUT=FILE [-DVERSION=V] -P crlf.cmake: copies a text file with Windows line
cmake_minimum_required(VERSION 3.25)
# ends, @VERSION@ replaced by V.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(DEFINED VERSION)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
endif()
file(WRITE "${OUT}" "${text}")
