// Placeholder until the DOS file layer lands.
#pragma once
namespace vorlindex::install {
class DosFiles {};
}  // namespace vorlindex::install
