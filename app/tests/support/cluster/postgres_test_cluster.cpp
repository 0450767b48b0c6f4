// Starts a throwaway PostgreSQL cluster, prints "cluster <folder of its socket>" and keeps it until its standard
// input closes; then stops it and removes its folder. Test programs started meanwhile with
// MERIDOVA_TEST_POSTGRES_CLUSTER=<folder> make their databases there instead of starting a cluster each.
#include "support/postgres_cluster.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  qunsetenv("MERIDOVA_TEST_POSTGRES_CLUSTER");
  TThrowawayCluster& cluster = TThrowawayCluster::instance();
  if (cluster.socketDir().isEmpty()) {
    std::cerr << cluster.error().toStdString() << std::endl;
    return 1;
  }
  std::cout << "cluster " << cluster.socketDir().toStdString() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
