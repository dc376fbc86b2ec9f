// The digests of many files by name, side by side in lanes: each lane holds one open file and
// a piece of it, the pieces of a round are absorbed together (md5_absorb_pieces), and a lane whose
// file ends takes the next name. So no more files are open than there are lanes (and a directory,
// file_directory.hpp), and memory is the lanes' pieces whatever the files' sizes. Every file is
// closed when file_sums_run returns.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "files/file_directory.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_context.hpp"
#include "md5/md5_many.hpp"
#include "platform/file_io.hpp"

namespace zevadavo5 {
namespace {

// The bytes of every lane's piece together: 64 KiB a lane, less where there are more than 16
// lanes, so that a round's pieces stay in a core's second-level cache.
constexpr std::size_t FILE_LANES_BYTES = 1024 * 1024;
constexpr std::size_t FILE_PIECE_MOST_BYTES = 64 * 1024;

inline std::size_t file_piece_bytes(std::size_t lanes) {
    return lanes == 0 ? 0 : std::min(FILE_PIECE_MOST_BYTES, FILE_LANES_BYTES / lanes);
}

// What a name gave: its digest, or the error number that stopped it (0 for none).
struct file_result {
    unsigned char digest[MD5_DIGEST_BYTES];
    int error;
};

struct file_lane {
    int descriptor;    // FILE_CLOSED when the lane is idle
    std::size_t name;  // whose file it reads
    md5_context context;
    file_piece piece;
    unsigned char* bytes;  // room for the piece
};

// The work of file_sums_run, all in memory given by the caller: the names (as strings ending in
// a zero byte), a result for each, the lanes, room for their pieces, and the absorption's.
struct file_sums_work {
    const md5_message* names;
    std::size_t count;
    file_result* results;
    file_lane* lanes;
    std::size_t lane_count;
    unsigned char* piece_room;  // lane_count pieces
    std::size_t piece_bytes;
    md5_context_piece* pieces;
    md5_blocks_job* jobs;
};

// Whether a lane other than `lane` holds a file.
inline bool file_lanes_hold_other(const file_sums_work& work, const file_lane& lane) {
    return std::any_of(work.lanes, work.lanes + work.lane_count, [&](const file_lane& other) {
        return &other != &lane && other.descriptor != FILE_CLOSED;
    });
}

// The lane's next name that opens, from *next on; a name that does not is given its error. The
// lane is idle when none is left, and when the process is out of descriptors while other lanes
// hold files: the name then waits for the next lane whose file ends, as it would open alone.
inline void file_lane_open_next(const file_sums_work& work, file_directory& directory,
                                file_lane& lane, std::size_t& next) {
    lane.descriptor = FILE_CLOSED;
    while (next < work.count) {
        const std::size_t name = next++;
        lane.descriptor = file_directory_open_name(directory, work.names[name]);
        if (lane.descriptor != FILE_CLOSED) {
            lane.name = name;
            md5_context_start(lane.context);
            return;
        }
        const int error = file_error_number();
        if ((error == EMFILE || error == ENFILE) && file_lanes_hold_other(work, lane)) {
            --next;
            return;
        }
        work.results[name].error = error;
    }
}

// Each name's result, in work.results.
inline void file_sums_run(const file_sums_work& work) {
    std::size_t next = 0;
    file_directory directory = FILE_NO_DIRECTORY;
    for (std::size_t i = 0; i < work.count; ++i) work.results[i].error = 0;
    for (std::size_t k = 0; k < work.lane_count; ++k) {
        work.lanes[k].descriptor = FILE_CLOSED;
        work.lanes[k].bytes = work.piece_room + k * work.piece_bytes;
    }
    for (std::size_t k = 0; k < work.lane_count; ++k)
        file_lane_open_next(work, directory, work.lanes[k], next);
    for (;;) {
        std::size_t count = 0;
        for (std::size_t k = 0; k < work.lane_count; ++k) {
            file_lane& lane = work.lanes[k];
            if (lane.descriptor == FILE_CLOSED) continue;
            lane.piece = file_read(lane.descriptor, lane.bytes, work.piece_bytes);
            if (lane.piece.error == 0)
                work.pieces[count++] = {&lane.context, lane.bytes, lane.piece.length};
        }
        if (count == 0 &&
            std::none_of(work.lanes, work.lanes + work.lane_count,
                         [](const file_lane& lane) { return lane.descriptor != FILE_CLOSED; })) {
            file_directory_close(directory);
            return;
        }
        md5_absorb_pieces(lane_path_chosen(count), work.pieces, count, work.jobs);
        for (std::size_t k = 0; k < work.lane_count; ++k) {
            file_lane& lane = work.lanes[k];
            if (lane.descriptor == FILE_CLOSED || (!lane.piece.ended && lane.piece.error == 0))
                continue;
            file_result& result = work.results[lane.name];
            result.error = lane.piece.error;
            if (result.error == 0) md5_context_finish(lane.context, result.digest);
            file_close(lane.descriptor);
            file_lane_open_next(work, directory, lane, next);
        }
    }
}

}  // namespace
}  // namespace zevadavo5
