# The streaming speech engine speaks gRPC with messages of our own .proto. protoc and the gRPC
# plug-in generate two sources; one unit includes both, compiled once into an object library
# that only the module TavrelStreaming links, so the tests and benchmarks share its one set of
# descriptors.
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)
set(SPEECH_PROTO_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/logic/businessLogic/AsrEngine/proto)
set(SPEECH_PROTO ${SPEECH_PROTO_ROOT}/google/cloud/speech/v1/cloud_speech.proto)
set(SPEECH_PROTO_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/proto)
set(SPEECH_PROTO_STEM ${SPEECH_PROTO_OUT}/google/cloud/speech/v1/cloud_speech)
add_custom_command(
  OUTPUT ${SPEECH_PROTO_STEM}.pb.cc ${SPEECH_PROTO_STEM}.pb.h
         ${SPEECH_PROTO_STEM}.grpc.pb.cc ${SPEECH_PROTO_STEM}.grpc.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SPEECH_PROTO_OUT}
  COMMAND protobuf::protoc --proto_path=${SPEECH_PROTO_ROOT}
          --cpp_out=${SPEECH_PROTO_OUT} --grpc_out=${SPEECH_PROTO_OUT}
          --plugin=protoc-gen-grpc=$<TARGET_FILE:gRPC::grpc_cpp_plugin> ${SPEECH_PROTO}
  DEPENDS ${SPEECH_PROTO}
  COMMENT "Generating the speech messages and service"
  VERBATIM)
configure_file(${SPEECH_PROTO_ROOT}/SpeechProtoUnit.cc.in
  ${SPEECH_PROTO_OUT}/SpeechProtoUnit.cc COPYONLY)
set_source_files_properties(${SPEECH_PROTO_OUT}/SpeechProtoUnit.cc PROPERTIES
  OBJECT_DEPENDS "${SPEECH_PROTO_STEM}.pb.cc;${SPEECH_PROTO_STEM}.grpc.pb.cc")
add_library(SpeechProto OBJECT ${SPEECH_PROTO_OUT}/SpeechProtoUnit.cc
  ${SPEECH_PROTO_STEM}.pb.h ${SPEECH_PROTO_STEM}.grpc.pb.h)
target_include_directories(SpeechProto PUBLIC ${SPEECH_PROTO_OUT})
target_link_libraries(SpeechProto PUBLIC gRPC::grpc++ protobuf::libprotobuf)
# Generated code is not ours to keep warning-free.
target_compile_options(SpeechProto PRIVATE -w)
set_target_properties(SpeechProto PROPERTIES AUTOMOC OFF)
target_sources(TavrelStreaming PRIVATE $<TARGET_OBJECTS:SpeechProto>)
target_include_directories(TavrelStreaming PUBLIC ${SPEECH_PROTO_OUT})
target_link_libraries(TavrelStreaming PUBLIC gRPC::grpc++ protobuf::libprotobuf)
add_dependencies(TavrelStreaming SpeechProto)
