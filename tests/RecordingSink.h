// A list sink for reader tests: it records every call in order, gathers each compiled list with its
// name, runs, normals and vertices, and notes every call made out of order (a run outside a list, a
// vertex outside a run, a list left open), so tests can check that a reader drives the sink correctly.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Utils.h"

namespace quorvi {

inline void PrintTo(const Vec3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

class RecordingSink : public ListSink {
 public:
  enum class Kind { DeleteLists, NewList, Begin, Normal, Vertex, End, EndList };

  struct Call {
    Call(Kind callKind, int32_t callList = 0, Primitive callPrimitive = Primitive::Polygon,
         Vec3 callPoint = {})
        : kind(callKind), list(callList), primitive(callPrimitive), point(callPoint) {}
    Kind kind;
    int32_t list;         // NewList
    Primitive primitive;  // Begin
    Vec3 point;           // Normal, Vertex
  };

  // One Begin .. End.
  struct Run {
    Primitive primitive = Primitive::Polygon;
    std::vector<Vec3> normals;
    std::vector<Vec3> vertices;
    friend bool operator==(const Run&, const Run&) = default;
  };

  struct List {
    int32_t number = 0;
    std::string name;  // the entry of MeshNames that names it when it is started, or "" when none does
    std::vector<Run> runs;

    size_t NormalCount() const {
      size_t n = 0;
      for (const Run& run : runs) n += run.normals.size();
      return n;
    }
    size_t VertexCount() const {
      size_t n = 0;
      for (const Run& run : runs) n += run.vertices.size();
      return n;
    }
    friend bool operator==(const List&, const List&) = default;
    friend void PrintTo(const List& list, std::ostream* os) {
      *os << "list " << list.number << " \"" << list.name << "\" (" << list.runs.size() << " runs, "
          << list.NormalCount() << " normals, " << list.VertexCount() << " vertices)";
    }
  };

  // `names` (usually a ModelState's MeshNames) is looked up when each list starts.
  explicit RecordingSink(const std::vector<std::string>* names = nullptr) : names_(names) {}

  const std::vector<Call>& Calls() const { return calls_; }
  // One letter per call, in order: D DeleteLists, L NewList, B Begin, N Normal, V Vertex, E End, X EndList.
  std::string Trace() const {
    std::string trace;
    for (const Call& call : calls_) trace += "DLBNVEX"[static_cast<int>(call.kind)];
    return trace;
  }
  const std::vector<List>& Lists() const { return lists_; }
  // Calls made out of order, and a list or run still open now; empty when the reader behaved.
  std::vector<std::string> Misuse() const {
    std::vector<std::string> misuse = misuse_;
    if (inRun_) misuse.push_back("a run is still open");
    if (inList_) misuse.push_back("a list is still open");
    return misuse;
  }

  void DeleteLists() override {
    Record({Kind::DeleteLists});
    if (inList_) misuse_.push_back("DeleteLists while a list is open");
  }
  void NewList(int32_t list) override {
    Record({Kind::NewList, list});
    if (inList_) misuse_.push_back("NewList while a list is open");
    inList_ = true;
    lists_.push_back({list, NameOf(list), {}});
  }
  void Begin(Primitive primitive) override {
    Record({Kind::Begin, 0, primitive});
    if (!inList_) misuse_.push_back("Begin outside a list");
    if (inRun_) misuse_.push_back("Begin inside a run");
    inRun_ = true;
    if (inList_) lists_.back().runs.push_back({primitive, {}, {}});
  }
  void Normal(Vec3 normal) override {
    Record({Kind::Normal, 0, Primitive::Polygon, normal});
    if (CheckInRun("Normal")) lists_.back().runs.back().normals.push_back(normal);
  }
  void Vertex(Vec3 vertex) override {
    Record({Kind::Vertex, 0, Primitive::Polygon, vertex});
    if (CheckInRun("Vertex")) lists_.back().runs.back().vertices.push_back(vertex);
  }
  void End() override {
    Record({Kind::End});
    if (!inRun_) misuse_.push_back("End outside a run");
    inRun_ = false;
  }
  void EndList() override {
    Record({Kind::EndList});
    if (inRun_) misuse_.push_back("EndList inside a run");
    if (!inList_) misuse_.push_back("EndList outside a list");
    inList_ = false;
  }

 protected:
  virtual void Record(const Call& call) { calls_.push_back(call); }

 private:
  std::string NameOf(int32_t list) const {
    if (names_ == nullptr || list < 1 || static_cast<size_t>(list) > names_->size()) return {};
    return (*names_)[static_cast<size_t>(list) - 1];
  }
  bool CheckInRun(const char* what) {
    if (inRun_ && inList_) return true;
    misuse_.push_back(std::string(what) + " outside a run");
    return false;
  }

  const std::vector<std::string>* names_;
  std::vector<Call> calls_;
  std::vector<List> lists_;
  std::vector<std::string> misuse_;
  bool inList_ = false;
  bool inRun_ = false;
};

// A sink that fails once, on the n-th call of one kind: how tests make a list's compilation fail midway.
class FailingSink : public RecordingSink {
 public:
  FailingSink(const std::vector<std::string>* names, Kind kind, int nth)
      : RecordingSink(names), kind_(kind), left_(nth) {}

 protected:
  void Record(const Call& call) override {
    RecordingSink::Record(call);
    if (call.kind == kind_ && --left_ == 0) throw std::runtime_error("sink failure");
  }

 private:
  Kind kind_;
  int left_;
};

}  // namespace quorvi
