/*
 * Lists, one X-macro per library, the functions each run-time loaded library must export, and
 * declares one function pointer per name in qiro::lib. Each list takes a macro E and applies it to
 * every name: here E declares the pointer, and library_binding.cpp expands the same lists to look
 * every name up in the loaded library and to clear the pointers again. Callers write
 * lib::name(...) and may do so only after the loader has bound that library. Adding a name to a
 * list makes it required, so a library file that lacks it then fails to load.
 */
#pragma once

// Process-wide entry-point tables of the run-time loaded libraries. Each list names the
// exported symbols one library must provide; every entry is required, so a library lacking
// one fails to load as a whole. The pointers are typed from the libraries' own headers and
// stay null until the loader binds them.

#include <SDL.h>

#include "media/library_headers.h"

extern "C" {
#include <libavutil/display.h>
}

// clang-format off
#define QIRO_AVCODEC_ENTRIES(E) \
  E(avcodec_version) \
  E(avcodec_find_decoder) E(avcodec_find_decoder_by_name) \
  E(avcodec_find_encoder) E(avcodec_find_encoder_by_name) \
  E(avcodec_get_name) E(avcodec_descriptor_get) E(avcodec_string) \
  E(avcodec_alloc_context3) E(avcodec_free_context) E(avcodec_open2) E(avcodec_is_open) \
  E(avcodec_parameters_from_context) E(avcodec_parameters_to_context) \
  E(avcodec_parameters_alloc) E(avcodec_parameters_free) E(avcodec_parameters_copy) \
  E(avcodec_send_packet) E(avcodec_receive_frame) \
  E(avcodec_send_frame) E(avcodec_receive_packet) E(avcodec_flush_buffers) \
  E(av_packet_alloc) E(av_packet_free) E(av_packet_unref) E(av_packet_ref) \
  E(av_packet_rescale_ts) E(av_packet_make_writable) E(av_packet_get_side_data) \
  E(av_bsf_alloc) E(av_bsf_init) E(av_bsf_free) \
  E(av_bsf_send_packet) E(av_bsf_receive_packet) \
  E(avcodec_decode_subtitle2) E(avcodec_encode_subtitle) E(avsubtitle_free) \
  E(av_bsf_get_by_name) E(av_packet_move_ref) E(av_packet_make_refcounted)

// Only the version and the device registration are needed from the device library.
#define QIRO_AVDEVICE_ENTRIES(E) \
  E(avdevice_version) E(avdevice_register_all)

#define QIRO_AVFILTER_ENTRIES(E) \
  E(avfilter_version) E(avfilter_get_by_name) \
  E(avfilter_graph_alloc) E(avfilter_graph_free) E(avfilter_graph_config) \
  E(avfilter_graph_create_filter) E(avfilter_graph_parse_ptr) \
  E(avfilter_inout_alloc) E(avfilter_inout_free) \
  E(av_buffersrc_add_frame_flags) E(av_buffersink_get_frame) E(avfilter_link) \
  E(av_buffersink_get_w) E(av_buffersink_get_h) E(av_buffersink_get_time_base)

// av_stream_get_side_data, which the display-matrix reader uses, is looked up through the format
// library's handle.
#define QIRO_AVFORMAT_ENTRIES(E) \
  E(avformat_version) \
  E(avformat_alloc_context) E(avformat_free_context) E(avformat_alloc_output_context2) \
  E(avformat_open_input) E(avformat_close_input) E(avformat_find_stream_info) \
  E(avformat_new_stream) E(avformat_write_header) E(av_write_trailer) \
  E(av_interleaved_write_frame) E(av_read_frame) E(av_dump_format) E(av_seek_frame) \
  E(av_filename_number_test) E(av_guess_codec) E(av_codec_get_id) E(av_codec_get_tag) \
  E(av_find_input_format) E(av_guess_format) \
  E(av_new_program) E(av_program_add_stream_index) \
  E(avio_open2) E(avio_closep) E(avio_alloc_context) E(avio_context_free) \
  E(avio_size) E(avio_flush) E(avio_write) E(avio_read) E(avio_seek) E(avio_find_protocol_name) \
  E(av_find_best_stream) E(av_read_pause) E(av_read_play) E(avformat_seek_file) \
  E(av_stream_get_side_data) E(av_stream_new_side_data)

// av_display_rotation_get and av_display_rotation_set are declared by libavutil/display.h,
// included above because library_headers.h does not include it; every name in a list needs a
// declaration in an included header, or the decltype below fails to compile.
#define QIRO_AVUTIL_ENTRIES(E) \
  E(avutil_version) \
  E(av_log) E(av_log_set_callback) E(av_log_set_level) E(av_log_get_level) \
  E(av_log_default_callback) \
  E(av_malloc) E(av_mallocz) E(av_free) E(av_freep) E(av_strdup) \
  E(av_strerror) \
  E(av_dict_get) E(av_dict_set) E(av_dict_free) E(av_dict_count) E(av_dict_copy) \
  E(av_realloc_array) E(av_opt_set_bin) \
  E(av_opt_find) E(av_opt_set) E(av_opt_get) E(av_opt_set_int) \
  E(av_frame_alloc) E(av_frame_free) E(av_frame_get_buffer) E(av_frame_make_writable) \
  E(av_frame_unref) E(av_frame_move_ref) E(av_frame_is_writable) \
  E(av_frame_remove_side_data) \
  E(av_image_get_buffer_size) E(av_image_fill_arrays) \
  E(av_get_pix_fmt) E(av_get_pix_fmt_name) E(av_pix_fmt_desc_get) \
  E(av_get_sample_fmt_name) E(av_get_bytes_per_sample) E(av_sample_fmt_is_planar) \
  E(av_get_packed_sample_fmt) E(av_rescale_rnd) \
  E(av_channel_layout_default) E(av_channel_layout_uninit) E(av_channel_layout_copy) \
  E(av_rescale) E(av_rescale_q) E(av_compare_ts) E(av_reduce) E(av_d2q) \
  E(av_find_nearest_q_idx) E(av_channel_layout_from_mask) \
  E(av_parse_video_size) E(av_parse_video_rate) E(av_parse_time) \
  E(av_gettime) E(av_usleep) \
  E(av_audio_fifo_alloc) E(av_audio_fifo_free) E(av_audio_fifo_write) E(av_audio_fifo_read) \
  E(av_audio_fifo_size) E(av_audio_fifo_drain) \
  E(av_samples_alloc) E(av_samples_set_silence) E(av_frame_copy) E(av_frame_copy_props) \
  E(av_frame_ref)  E(av_opt_get_int) E(av_opt_set_dict) E(av_pix_fmt_desc_next) E(av_get_sample_fmt) \
  E(av_image_copy) E(av_display_rotation_get) E(av_display_rotation_set) \
  E(av_channel_layout_compare)

// sws_getCachedContext lets callers keep one scaling context and have it remade only when the
// sizes, formats or flags change.
#define QIRO_SWSCALE_ENTRIES(E) \
  E(swscale_version) \
  E(sws_getContext) E(sws_getCachedContext) E(sws_scale) E(sws_freeContext)

// Every list begins with its library's version function, as the SDL list begins with
// SDL_Linked_Version.
#define QIRO_SWRESAMPLE_ENTRIES(E) \
  E(swresample_version) \
  E(swr_alloc_set_opts2) E(swr_init) E(swr_convert) E(swr_free) E(swr_set_compensation) \
  E(swr_get_delay)

// SDL's own lock and unlock names are macros for SDL_mutexP and SDL_mutexV.
#define QIRO_SDL_ENTRIES(E) \
  E(SDL_Linked_Version) \
  E(SDL_Init) E(SDL_Quit) E(SDL_GetError) \
  E(SDL_AddTimer) E(SDL_RemoveTimer) \
  E(SDL_OpenAudio) E(SDL_PauseAudio) E(SDL_CloseAudio) E(SDL_MixAudio) \
  E(SDL_WaitEvent) E(SDL_PushEvent) E(SDL_EventState) \
  E(SDL_GetVideoInfo) E(SDL_SetVideoMode) E(SDL_UpdateRect) E(SDL_WM_SetCaption) \
  E(SDL_MapRGB) E(SDL_FillRect) \
  E(SDL_CreateYUVOverlay) E(SDL_LockYUVOverlay) E(SDL_UnlockYUVOverlay) \
  E(SDL_DisplayYUVOverlay) E(SDL_FreeYUVOverlay) \
  E(SDL_CreateMutex) E(SDL_mutexP) E(SDL_mutexV) E(SDL_DestroyMutex) \
  E(SDL_CreateCond) E(SDL_DestroyCond) E(SDL_CondSignal) E(SDL_CondWait) \
  E(SDL_CreateThread) E(SDL_WaitThread) \
  E(SDL_AudioDriverName) E(SDL_VideoDriverName)
// clang-format on

namespace qiro::lib {

// decltype(&::symbol) takes the type from the global declaration in the library's header; the
// leading :: is needed because inside qiro::lib the plain name would refer to the variable being
// declared. Being inline variables, they have one definition shared by every translation unit that
// includes this header.
#define QIRO_DECLARE_ENTRY(symbol) inline decltype(&::symbol) symbol = nullptr;
// Each pointer starts null, so a call through one before its library is bound, or after it is
// unloaded, goes through a null pointer.
QIRO_AVCODEC_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_AVDEVICE_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_AVFILTER_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_AVFORMAT_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_AVUTIL_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_SWSCALE_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_SWRESAMPLE_ENTRIES(QIRO_DECLARE_ENTRY)
QIRO_SDL_ENTRIES(QIRO_DECLARE_ENTRY)
#undef QIRO_DECLARE_ENTRY

}  // namespace qiro::lib
