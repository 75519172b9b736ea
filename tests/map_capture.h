// Runs the track model on images built in memory and writes its pictures.
#pragma once

#include "builder/image_builder.h"
#include "model/disk_model.h"

#include <string>
#include <string_view>

namespace disklens::testing {

// The model of `image` named `path`, read as the pictures read it.
DiskFacts diskOf(const vqdbuild::Bytes& image, std::string_view path = "disk.vqd");

std::string trackTableOf(const DiskFacts& disk);
std::string svgMapOf(const DiskFacts& disk);
std::string trackStatesJsonOf(const DiskFacts& disk);

}  // namespace disklens::testing
